// The re-mark marker block scheme (238) and its plain-skip copy (242).
#include <gtest/gtest.h>

#include <cstring>

#include "bbm_schemes/skip_partition/BBMgr_MTK6516.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/support/ByteOrder.h"
#include "tests/support/HostErrorExpect.h"

using namespace PartModel;

namespace {

const char kMarkText[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

// Reader of the marker block's pages as the target sees them.
struct MarkerReader {
    const SchemeGeometry& g;
    u32 pos;  // "BB: mark position"

    u32 ZeroByte() const { return 2 * (g.MainBytes() / 2 + pos); }
    // A text page: the text from byte 0 (a 16-bit part's words high byte
    // first), the zero byte at the mark position, every other byte erased.
    void ExpectText(const std::vector<u8>& page, const std::string& what) const {
        ASSERT_EQ(page.size(), (size_t)g.PageBytes()) << what;
        std::vector<u8> head(page.begin(), page.begin() + 42);
        if (g.data_width == 16) SwapBytePairs(head);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(head.data())), kMarkText) << what;
        EXPECT_EQ(head[40], 0x00) << what;
        EXPECT_EQ(head[41], 0xFF) << what;
        for (size_t i = 42; i < page.size(); ++i)
            ASSERT_EQ(page[i], i == ZeroByte() ? 0x00 : 0xFF) << what << " byte " << i;
    }
    // The list page: 32-bit entries, most significant byte first, then
    // zeros to the page end.
    std::vector<u32> List(const std::vector<u8>& page) const {
        std::vector<u32> v;
        size_t i = 0;
        for (; i + 4 <= page.size(); i += 4) {
            const u32 e = (u32)page[i] << 24 | (u32)page[i + 1] << 16 | (u32)page[i + 2] << 8 | page[i + 3];
            if (e == 0) break;
            v.push_back(e);
        }
        for (; i < page.size(); ++i) EXPECT_EQ(page[i], 0x00) << "list page byte " << i;
        return v;
    }
};

class MarkerScheme : public LmTestEnv, public ::testing::WithParamInterface<SchemeGeometry> {};

TEST_P(MarkerScheme, MarkerBlockPerSocket) {
    const SchemeGeometry g = GetParam();  // 32 blocks, limit 4, full image
    SchemeFixture fx(host, g);
    fx.Build(238);
    BadBlockMgr* s = fx.scheme();
    EXPECT_EQ(s->NumBlocksProgGet(), 29u);
    EXPECT_EQ(static_cast<BBMgr_MTK6516*>(s)->m_MarkerLogBlk, 28u);
    EXPECT_TRUE(s->NeedBBMStyleErase());
    EXPECT_EQ(host.CallCount("BlockEnableSet"), 1u);
    EXPECT_EQ(host.calls.back().name, "BlockEnableCommit");

    // DUT 4's last block is bad: the marker goes there all the same.
    const BadLists bad = {{{}, {7, 20}, {3, 4, 5}, {27, 31}}};
    EXPECT_FALSE(fx.PowerUp(bad));
    const std::vector<u8> image = fx.MakeImage();
    auto sockets = fx.ProgramAll();
    EXPECT_EQ(fx.image(), image);  // the host's image buffer is left as it was

    const MarkerReader reader{g, 24};
    const u32 ppb = g.pages_per_block;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const std::string what = g.name + " DUT " + std::to_string(d + 1);
        SchemeFixture::Socket& got = sockets[d];
        for (u32 p = 0; p < ppb; ++p) {
            auto it = got.pages.find({31, p});
            ASSERT_NE(it, got.pages.end()) << what << " marker page " << p;
            EXPECT_EQ(it->second.logical_block, 28u);
            const std::vector<u8>& page = it->second.data;
            if (p == 0 || p == 1 || p == ppb - 4 || p == ppb - 2)
                reader.ExpectText(page, what + " page " + std::to_string(p));
            else if (p == ppb - 1)
                EXPECT_EQ(reader.List(page), bad[d]) << what;
            else
                EXPECT_EQ(page, std::vector<u8>(g.PageBytes(), 0xFF)) << what << " page " << p;
            got.pages.erase(it);
        }
    }
    // Without the marker pages: the skip placement of the 28 data blocks.
    ExpectSkipPlacement(fx, sockets, bad, 28, g.name);
}

INSTANTIATE_TEST_SUITE_P(Marker, MarkerScheme,
                         ::testing::Values(SchemeGeometries::X16(32, 32, 4), SchemeGeometries::Large8(32, 32, 4)),
                         [](const ::testing::TestParamInfo<SchemeGeometry>& i) {
                             return i.param.data_width == 16 ? std::string("x16") : std::string("x8");
                         });

class MarkerBlock : public LmTestEnv {
protected:
    // The page the DUTs receive at marker page `page`.
    static std::vector<u8> MarkerPage(SchemeFixture& fx, u32 page, u32 dut) {
        BadBlockMgr* s = fx.scheme();
        const u32 marker = s->NumBlocksProgGet() - 1;
        ImagePageInfo slice = fx.WholeSlice();
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        u8* data[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
        s->PageDataGet(marker, page, mode, data, slice);
        const u8* p = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[dut];
        return std::vector<u8>(p, p + fx.geometry().PageBytes());
    }
};

TEST_F(MarkerBlock, WholeDeviceCounts) {
    SchemeFixture fx(host, SchemeGeometries::X16(4096, 4096, 80));
    fx.Build(238);
    EXPECT_EQ(fx.scheme()->NumBlocksProgGet(), 4017u);
    EXPECT_EQ(fx.scheme()->NumBlocksReadGet(), 4017u);
    fx.PowerUp({{{5}, {}, {}, {}}});
    u32 phys[4];
    fx.scheme()->BlockNumTranslate(4016, phys);
    EXPECT_EQ(std::vector<u32>(phys, phys + 4), std::vector<u32>(4, 4095));
    fx.scheme()->BlockNumTranslate(4015, phys);
    EXPECT_EQ(std::vector<u32>(phys, phys + 4), (std::vector<u32>{4016, 4015, 4015, 4015}));
}

TEST_F(MarkerBlock, ListPageOfEachBatch) {
    SchemeFixture fx(host, SchemeGeometries::X16(512, 16, 8));
    fx.Build(238);
    fx.PowerUp({{{7, 300}, {}, {9}, {}}});
    std::vector<u8> page = MarkerPage(fx, 63, 0);
    EXPECT_EQ(std::vector<u8>(page.begin(), page.begin() + 8), (std::vector<u8>{0, 0, 0, 7, 0, 0, 1, 0x2C}));
    const MarkerReader reader{fx.geometry(), 24};
    EXPECT_EQ(reader.List(MarkerPage(fx, 63, 2)), std::vector<u32>{9});
    // The next batch's device has fewer bad blocks.
    fx.PowerUp({{{7}, {}, {}, {}}});
    EXPECT_EQ(reader.List(MarkerPage(fx, 63, 0)), std::vector<u32>{7});
    EXPECT_EQ(reader.List(MarkerPage(fx, 63, 2)), std::vector<u32>{});
}

struct MarkPosCase {
    const char* name;
    SchemeGeometry geo;
    u32 option;  // kNone: absent
    u32 zero_byte;  // kNone: refused
};

const MarkPosCase kMarkPos[] = {
    {"x8_first_spare_byte", SchemeGeometries::Large8(), 0, 2048},
    {"x8_default", SchemeGeometries::Large8(), kNone, 2096},
    {"x8_default_code", SchemeGeometries::Large8(), 0x0FFFFFFF, 2096},
    {"x8_last_even_byte", SchemeGeometries::Large8(), 31, 2110},
    {"x8_beyond_page", SchemeGeometries::Large8(), 32, kNone},
    {"x16_default", SchemeGeometries::X16(), kNone, 2096},
    {"x8_small_default_beyond_page", SchemeGeometries::Small8(), kNone, kNone},
    {"x8_small_first_spare_byte", SchemeGeometries::Small8(), 0, 512},
    {"x8_wrapping", SchemeGeometries::Large8(), 0xFFFFFC00u, kNone},
};

class MarkerPositions : public MarkerBlock, public ::testing::WithParamInterface<MarkPosCase> {};

TEST_P(MarkerPositions, ZeroByte) {
    const MarkPosCase& c = GetParam();
    SchemeFixture fx(host, c.geo);
    if (c.option != kNone) host.SetOption("BB: mark position", c.option);
    if (c.zero_byte == kNone) {
        EXPECT_HOST_ERROR_THAT(fx.Build(238), ERR_ALGO_FAIL,
                               ::testing::HasSubstr("puts the re-mark byte beyond the"));
        return;
    }
    fx.Build(238);
    fx.PowerUp({});
    const u32 pos = c.option == kNone || c.option == 0x0FFFFFFF ? 24 : c.option;
    const MarkerReader reader{fx.geometry(), pos};
    EXPECT_EQ(reader.ZeroByte(), c.zero_byte);
    reader.ExpectText(MarkerPage(fx, 1, 0), c.name);
}

INSTANTIATE_TEST_SUITE_P(Marker, MarkerPositions, ::testing::ValuesIn(kMarkPos),
                         [](const ::testing::TestParamInfo<MarkPosCase>& i) { return i.param.name; });

TEST_F(MarkerBlock, ListThatDoesNotFitThePageIsRefused) {
    // 528-byte pages hold 132 entries.
    SchemeFixture fx(host, SchemeGeometries::Small8(256, 16, 132));
    host.SetOption("BB: mark position", 0);
    fx.Build(238);
    SchemeFixture fy(host, SchemeGeometries::Small8(256, 16, 133));
    EXPECT_HOST_ERROR(fy.Build(238), ERR_ALGO_FAIL,
                      "\"BB: max allowed\" (133) exceeds the bad block list page (room for 132 blocks)");
}

// An image smaller than the device less the limit: the marker block is the
// block after the image, built by the scheme alone; the copy without a
// marker asks the image for that block.
TEST_F(MarkerBlock, SmallImage) {
    for (u32 id : {238u, 242u}) {
        SchemeGeometry g = SchemeGeometries::X16(32, 11, 4);
        SchemeFixture fx(host, g);
        fx.MutableParams().img_blocks = 10;
        fx.MakeImage();
        fx.Build(id);
        EXPECT_EQ(fx.scheme()->NumBlocksProgGet(), 11u);
        fx.PowerUp({{{}, {3}, {}, {}}});
        ImagePageInfo slice = fx.Slice(0, 11);
        if (id == 242) {
            EXPECT_HOST_ERROR(fx.Program(slice), ERR_OUT_OF_RANGE, nullptr);
            continue;
        }
        const auto sockets = fx.Program(slice);
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            auto it = sockets[d].pages.find({31, 0});
            ASSERT_NE(it, sockets[d].pages.end());
            const MarkerReader reader{g, 24};
            reader.ExpectText(it->second.data, "DUT " + std::to_string(d + 1));
            EXPECT_EQ(sockets[d].pages.at({31, 63}).data[3], d == 1 ? 3 : 0);
        }
    }
}

TEST_F(MarkerBlock, LastDataBlockOnTheMarkerFailsThatDut) {
    // 28 data blocks and the marker: four bad blocks below the last block
    // push DUT 2's logical 27 onto block 31; three leave it on block 30.
    SchemeFixture fx(host, SchemeGeometries::X16(32, 32, 4));
    fx.Build(238);
    EXPECT_FALSE(fx.PowerUp({{{}, {1, 2, 3, 4}, {1, 2, 3}, {31}}}));
    EXPECT_EQ(ReadFailMasks(host), std::vector<u8>{0x2});
    EXPECT_TRUE(LogHas(host, "Last data block lands on the marker block on Skt3"));
    host.SetDutFailAnswer(0);
    EXPECT_TRUE(fx.PowerUp({{{}, {1, 2, 3, 4}, {}, {}}}));
}

TEST_F(MarkerBlock, PlainCopyHasNoMarker) {
    SchemeFixture fx(host, SchemeGeometries::Large8(32, 32, 4));
    fx.Build(242);
    EXPECT_EQ(host.CallCount("BlockEnableSet"), 0u);
    EXPECT_EQ(fx.scheme()->NumBlocksProgGet(), 29u);
    const BadLists bad = {{{}, {7, 20}, {3, 4, 5}, {27}}};
    EXPECT_FALSE(fx.PowerUp(bad));
    const auto sockets = fx.ProgramAll();
    ExpectSkipPlacement(fx, sockets, bad, 29);
}

}  // namespace
