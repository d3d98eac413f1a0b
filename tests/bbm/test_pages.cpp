// Page delivery from the host's image slice, what each socket receives in a
// program pass, buffer conversion, and the option and size helpers.
#include <cstring>

#include "BbmTestUtil.h"
#include "bbm/BBMgr_Skip.h"
#include "tests/support/HostErrorExpect.h"

namespace {

class Pages : public BbmTest {};

// Four sockets with different bad blocks: every image page lands, byte for
// byte, at the page of the block the skip gives it on that socket, once.
TEST_F(Pages, EverySocketReceivesTheImageWhereTheSkipPutsIt) {
    const BadLists bad = {{{}, {2, 9}, {21, 22, 23, 24}, {27}}};
    for (const SchemeGeometry& geo : SchemeGeometries::All(28, 24, 4)) {
        SCOPED_TRACE(geo.name);
        SchemeFixture fx(host, geo);
        fx.Build(1);
        fx.MakeImage();
        ASSERT_FALSE(fx.PowerUp(bad));
        const auto sockets = fx.ProgramAll();
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE(d + 1);
            EXPECT_TRUE(sockets[d].rewrites.empty());
            EXPECT_TRUE(sockets[d].skipped.empty());
            EXPECT_TRUE(sockets[d].out_of_range.empty());
            ASSERT_EQ((size_t)24 * geo.pages_per_block, sockets[d].pages.size());
            for (u32 x = 0; x < 24; ++x) {
                const u32 phys = RefSkip(bad[d], x);
                for (u32 p = 0; p < geo.pages_per_block; ++p) {
                    auto it = sockets[d].pages.find({phys, p});
                    ASSERT_NE(sockets[d].pages.end(), it) << "logical " << x << " page " << p;
                    EXPECT_EQ(x, it->second.logical_block);
                    ASSERT_EQ(fx.ImagePage(x, p), it->second.data) << "logical " << x << " page " << p;
                }
            }
        }
    }
}

TEST_F(Pages, NoneWritesTheImageBlockForBlock) {
    SchemeFixture fx(host, SchemeGeometries::X16(32, 20, 4));
    fx.Build(0);
    fx.MakeImage();
    fx.PowerUp({{{0, 1, 2}, {}, {}, {5}}});
    const auto sockets = fx.ProgramAll();
    for (int d = 0; d < 4; ++d) {
        ASSERT_EQ(20u * 64u, sockets[d].pages.size());
        for (const auto& kv : sockets[d].pages) {
            EXPECT_EQ(kv.first.first, kv.second.logical_block);
            EXPECT_EQ(fx.ImagePage(kv.first.first, kv.first.second), kv.second.data);
        }
    }
}

struct SliceCase {
    const char* name;
    u32 first, count;  // slice blocks
    u32 trim;          // bytes missing at the slice's end
    u32 block, page;
    bool ok;
    u32 pageAt;  // page index (block x pages + page) the pointer must show
};

TEST_F(Pages, SliceEdges) {
    // 8-bit 512+16 part, 32 pages per block, 32 blocks, image of 30 blocks;
    // the skip scheme covers 28 logical blocks.
    const SliceCase cases[] = {
        {"first page of the slice", 1, 2, 0, 1, 0, true, 32},
        {"last page of the slice", 1, 2, 0, 2, 31, true, 95},
        {"page before the slice buffer", 1, 2, 0, 0, 31, false, 0},
        {"first page after the slice", 1, 2, 0, 3, 0, false, 0},
        {"page equal to pages per block is the next block's page 0", 1, 2, 0, 1, 32, true, 64},
        {"... and past the slice when that block is not in it", 1, 2, 0, 2, 32, false, 0},
        {"page beyond pages per block", 1, 2, 0, 1, 33, false, 0},
        {"last page one byte short", 1, 2, 1, 2, 31, false, 0},
        {"page before it still fits", 1, 2, 1, 2, 30, true, 94},
        {"block equal to the covered count passes", 28, 2, 0, 28, 5, true, 28 * 32 + 5},
        {"block above both counts", 28, 2, 0, 29, 0, false, 0},
    };
    for (const SliceCase& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeFixture fx(host, SchemeGeometries::Small8(32, 30, 4));
        BadBlockMgr* s = fx.Build(1);
        fx.MakeImage();
        ImagePageInfo info = fx.Slice(c.first, c.count);
        info.end_data_p -= c.trim;
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
        u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
        if (c.ok) {
            s->PageDataGet(c.block, c.page, mode, data, info);
            EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
            const u8* expect = fx.image().data() + (size_t)c.pageAt * 528;
            for (int d = 0; d < 4; ++d) EXPECT_EQ(expect, data[d]);
            u8* read = nullptr;
            s->PageDataGetRead(c.block, c.page, read, info);
            EXPECT_EQ(expect, read);
        } else {
            EXPECT_HOST_ERROR(s->PageDataGet(c.block, c.page, mode, data, info), ERR_OUT_OF_RANGE,
                              nullptr);
            // The mode is set before the checks.
            EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
            u8* read = nullptr;
            EXPECT_HOST_ERROR(s->PageDataGetRead(c.block, c.page, read, info), ERR_OUT_OF_RANGE,
                              nullptr);
        }
    }
}

TEST_F(Pages, ImageEndAndSliceWithoutABuffer) {
    // None covers the whole image: the block test lets the image's block
    // count pass, the image-size test stops it.
    SchemeFixture fx(host, SchemeGeometries::Small8(32, 30, 4));
    BadBlockMgr* s = fx.Build(0);
    fx.MakeImage();
    ImagePageInfo whole = fx.WholeSlice();
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4];
    s->PageDataGet(29, 31, mode, data, whole);
    EXPECT_EQ(fx.image().data() + (30 * 32 - 1) * 528, data[0]);
    EXPECT_HOST_ERROR(s->PageDataGet(29, 32, mode, data, whole), ERR_OUT_OF_RANGE, nullptr);
    EXPECT_HOST_ERROR(s->PageDataGet(30, 0, mode, data, whole), ERR_OUT_OF_RANGE, nullptr);
    ImagePageInfo info{};
    EXPECT_HOST_ERROR(s->PageDataGet(0, 0, mode, data, info), ERR_OUT_OF_RANGE, nullptr);
}

// Image offsets beyond 4 GiB: the slice's high address word counts, in both
// builds, for buffer and streamed slices alike.
TEST_F(Pages, OffsetsBeyondFourGiB) {
    SchemeFixture fx(host, SchemeGeometries::X16(70000, 70000, 80));
    BadBlockMgr* s = fx.Build(1);
    const u64 blockBytes = 64ull * 2112;
    const u32 block = 40000;
    const u64 at = block * blockBytes;  // above 2^32
    ASSERT_GT(at >> 32, 0u);
    std::vector<u8> buf(blockBytes, 0x5A);
    struct Case {
        const char* name;
        u32 hi;
        u32 kind;
        u64 stream;
        bool ok;
    };
    const Case cases[] = {
        {"buffer slice", (u32)(at >> 32), IMAGE_PAGE_KIND_BUFFER, ~0ull, true},
        {"streamed slice", (u32)(at >> 32), IMAGE_PAGE_KIND_STREAM, at + 512, true},
        {"high word missing: the page lies far after the buffer", 0, IMAGE_PAGE_KIND_BUFFER, ~0ull, false},
        {"high word too big: the page lies before the buffer", (u32)(at >> 32) + 1, IMAGE_PAGE_KIND_BUFFER,
         ~0ull, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImagePageInfo info{};
        info.beg_data_p = buf.data();
        info.end_data_p = buf.data() + buf.size() - 1;
        info.beg_addr = (u32)at;
        info.beg_addr_hi = c.hi;
        info.start_blk = block;
        info.num_blks = 1;
        info.kind = c.kind;
        info.stream_addr = c.stream;
        BadBlockMgr::DATA_MODE_E mode;
        u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
        if (c.ok) {
            s->PageDataGet(block, 5, mode, data, info);
            EXPECT_EQ(buf.data() + 5 * 2112, data[0]);
            EXPECT_EQ(buf.data() + 5 * 2112, data[3]);
        } else {
            EXPECT_HOST_ERROR(s->PageDataGet(block, 5, mode, data, info), ERR_OUT_OF_RANGE, nullptr);
        }
    }
}

// A scheme that hands page 0 out per socket (none for DUT 2) and no data
// for page 1: what each socket receives follows the data mode.
class PerDutPages : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    u8 own[4][2112];
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        if (page == 0) {
            mode = DATA_MODE_PER_DUT;
            for (int d = 0; d < 4; ++d) {
                std::memset(own[d], 0x10 + d, sizeof own[d]);
                data[d] = d == 1 ? nullptr : own[d];
            }
        } else if (page == 1) {
            data[0] = nullptr;
        }
    }
};

TEST_F(Pages, FixtureFollowsTheDataModes) {
    SetActiveDuts(host, 0xB);  // DUT 3 out
    SchemeFixture fx(host, SchemeGeometries::Large8(16, 4, 2));
    fx.BuildWith(&BBSchemeFactory<PerDutPages>);
    fx.MakeImage();
    fx.PowerUp({{{}, {1}, {}, {}}});
    const auto sockets = fx.ProgramAll();
    EXPECT_TRUE(sockets[2].pages.empty());
    EXPECT_TRUE(sockets[2].skipped.empty());
    for (int d : {0, 1, 3}) {
        SCOPED_TRACE(d + 1);
        // Page 1 of every block is skipped; page 0 is parked on DUT 2.
        const size_t skipped = d == 1 ? 8 : 4;
        EXPECT_EQ(skipped, sockets[d].skipped.size());
        EXPECT_EQ(4u * 64u - skipped, sockets[d].pages.size());
        for (u32 x = 0; x < 4; ++x) {
            const u32 phys = RefSkip(d == 1 ? std::vector<u32>{1} : std::vector<u32>{}, x);
            EXPECT_EQ(0u, sockets[d].pages.count({phys, 1}));
            EXPECT_EQ(d == 1 ? 0u : 1u, sockets[d].pages.count({phys, 0}));
            if (d != 1) {
                EXPECT_EQ(std::vector<u8>(2112, (u8)(0x10 + d)), sockets[d].pages.at({phys, 0}).data);
            }
            EXPECT_EQ(fx.ImagePage(x, 2), sockets[d].pages.at({phys, 2}).data);
        }
    }
}

TEST_F(Pages, SwapEndianAndTableCopies) {
    SchemeFixture fx16(host, SchemeGeometries::X16());
    BadBlockMgr* s16 = fx16.Build(1);
    u8 a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    u8 out[8] = {0};
    s16->BBMgr_SwapEndian(a, 8, out, 16);
    EXPECT_EQ(0, std::memcmp(out, "\x02\x01\x04\x03\x06\x05\x08\x07", 8));
    s16->BBMgr_SwapEndian(a, 8, nullptr, 32);  // in place
    EXPECT_EQ(0, std::memcmp(a, "\x04\x03\x02\x01\x08\x07\x06\x05", 8));
    u8 c[4] = {9, 8, 7, 6};
    std::memset(out, 0, sizeof out);
    s16->BBMgr_SwapEndian(c, 4, out, 8);
    EXPECT_EQ(0, std::memcmp(out, c, 4));
    s16->BBMgr_SwapEndian(c, 4, nullptr, 0);  // device width 16
    EXPECT_EQ(0, std::memcmp(c, "\x08\x09\x06\x07", 4));
    // Length 0 is one page with its spare area.
    std::vector<u8> page(2112);
    for (size_t i = 0; i < page.size(); ++i) page[i] = (u8)i;
    s16->BBMgr_SwapEndian(page.data(), 0, nullptr, 0);
    EXPECT_EQ((u8)1, page[0]);
    EXPECT_EQ((u8)2110, page[2111]);

    EXPECT_HOST_ERROR(s16->BBMgr_SwapEndian(nullptr, 4, nullptr, 16), ERR_ALGO_FAIL, "wrong parameters 1\n");
    EXPECT_HOST_ERROR(s16->BBMgr_SwapEndian(a, 3, nullptr, 16), ERR_ALGO_FAIL, "wrong parameters A\n");
    EXPECT_HOST_ERROR(s16->BBMgr_SwapEndian(a, 6, nullptr, 32), ERR_ALGO_FAIL, "wrong parameters A\n");
    EXPECT_HOST_ERROR(s16->BBMgr_SwapEndian(a, 4, nullptr, 24), ERR_ALGO_FAIL, "wrong parameters 2\n");

    // Table copies from big-endian 16-bit units and from 16-bit values.
    u8 be[6] = {0xA1, 0xB1, 0xA2, 0xB2, 0xA3, 0xB3};
    const u16 words[3] = {0xA1B1, 0xA2B2, 0xA3B3};
    u8 d8[6] = {0};
    s16->BBTable_Flexmemcpy(d8, be, 3, 8);
    EXPECT_EQ(0, std::memcmp(d8, "\xB1\xB2\xB3", 3));
    u8 d16[6] = {0};
    s16->BBTable_Flexmemcpy(d16, be, 3, 0);
    EXPECT_EQ(0, std::memcmp(d16, be, 6));
    std::memset(d16, 0, 6);
    s16->BBTable_Flexmemcpy(d16, words, 3, 16);
    EXPECT_EQ(0, std::memcmp(d16, be, 6));
    std::memset(d16, 0, 6);
    s16->Flexmemcpy(d16, words, 3, 0);
    EXPECT_EQ(0, std::memcmp(d16, be, 6));
    std::memset(d8, 0, 6);
    s16->Flexmemcpy(d8, words, 3, 8);
    EXPECT_EQ(0, std::memcmp(d8, "\xB1\xB2\xB3\x00", 4));
    EXPECT_HOST_ERROR(s16->BBTable_Flexmemcpy(d8, be, 3, 4), ERR_ALGO_FAIL, "BBTable_Flexmemcpy Error\n");
    EXPECT_HOST_ERROR(s16->BBTable_Flexmemcpy(d8, words, 3, 32), ERR_ALGO_FAIL,
                      "BBTable_Flexmemcpy Error\n");
    EXPECT_HOST_ERROR(s16->Flexmemcpy(d8, words, 3, 32), ERR_ALGO_FAIL, "Flexmemcpy Error\n");

    // Width 0 on an 8-bit part and count 0 = one page of main + spare words.
    SchemeFixture fx8(host, SchemeGeometries::Small8());
    BadBlockMgr* s8 = fx8.Build(1);
    std::vector<u16> read(528);
    for (size_t i = 0; i < read.size(); ++i) read[i] = (u16)(0xFF00 | (i & 0xFF));
    std::vector<u8> dst(530, 0xEE);
    s8->Flexmemcpy(dst.data(), read.data(), 0, 0);
    EXPECT_EQ(0x00, dst[0]);
    EXPECT_EQ((u8)527, dst[527]);
    EXPECT_EQ(0xEE, dst[528]);
}

TEST_F(Pages, UserDataSizeCheck) {
    struct Case {
        const char* name;
        const char* param;  // job parameter 18, null = absent
        u32 userMax, dieStart, dieEnd, dieImgStart, dieImgEnd, max;
        const char* msg;  // null: passes
        u32 result;
    };
    const Case cases[] = {
        {"single die, fits", "1000", 0, 0, 0, 0, 0, 1000, nullptr, 1000},
        {"empty parameter", nullptr, 0, 0, 0, 0, 0, 10, nullptr, 0},
        {"single die, too big", "1001", 0, 0, 0, 0, 0, 1000,
         "User data image size exceeds maximum available size (1001 bytes provided, 1000 bytes max)", 0},
        {"whole limit", "5000", 4000, 0, 100, 0, 50, 1000,
         "Whole user data image size exceeds whole maximum available size on the devic (5000 bytes provided, "
         "4000 bytes max)",
         0},
        {"die image above the die", "100", 4000, 100, 200, 0, 150, 1000,
         "User data image size for the Die exceeds maximum available size on the Die (150 bytes provided, "
         "100 bytes max)",
         0},
        {"die above the scheme's maximum", "100", 4000, 0, 2000, 0, 150, 1000,
         "User data image size exceeds maximum available size on the Die for the requirement of the "
         "BadBlockScheme (2000 bytes provided, 1000 bytes max)",
         0},
        {"multi die, fits", "3000", 4000, 0, 1000, 0, 900, 1000, nullptr, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.param)
            host.SetParam(18, c.param);
        else
            host.SetParam(18, "");
        SchemeFixture fx(host, SchemeGeometries::Small8());
        BadBlockMgr::BB_SCHEME_PARAMS p = fx.Params();
        p.user_data_max = c.userMax;
        p.die_start = c.dieStart;
        p.die_end = c.dieEnd;
        p.die_img_start = c.dieImgStart;
        p.die_img_end = c.dieImgEnd;
        BadBlockMgr* s = BBSchemeFactory<BBMgr_Skip>(&p);
        if (c.msg) {
            EXPECT_HOST_ERROR(s->UserDataSizeCheck(c.max), ERR_USER_DATA_SIZE, c.msg);
        } else {
            EXPECT_EQ(c.result, s->UserDataSizeCheck(c.max));
        }
        s->DeleteObj();
    }
}

TEST_F(Pages, RequiredOptionsAndSocketNumbers) {
    SchemeFixture fx(host, SchemeGeometries::Small8());
    BadBlockMgr* s = fx.Build(1);
    host.SetOption("Scheme Option", 77);
    u32 v = 0;
    EXPECT_NE(0, s->SFValueGetPrivate("Scheme Option", &v, 321, "bbm_schemes/x.cpp"));
    EXPECT_EQ(77u, v);
    EXPECT_HOST_ERROR(s->SFValueGetPrivate("Absent Option", &v, 321, "bbm_schemes/x.cpp"),
                      ERR_ALGO_FAIL, "Missing parameter: Absent Option");
    ASSERT_FALSE(host.errors.empty());
    EXPECT_EQ(321, host.errors.back().line);
    EXPECT_EQ("bbm_schemes/x.cpp", host.errors.back().file);
    EXPECT_EQ(4u, BadBlockMgr::SocketNumChange(1));
    EXPECT_EQ(3u, BadBlockMgr::SocketNumChange(2));
    EXPECT_EQ(1u, BadBlockMgr::SocketNumChange(4));
    EXPECT_STREQ("RBA area: Start block", BadBlockMgr::m_spec_func_RBA_start);
    EXPECT_STREQ("RBA area: Number of blocks", BadBlockMgr::m_spec_func_RBA_size);
    EXPECT_STREQ("UBA area: Start block", BadBlockMgr::m_spec_func_UBA_start);
}

}  // namespace
