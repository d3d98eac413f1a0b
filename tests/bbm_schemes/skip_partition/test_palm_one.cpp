// The skip scheme with a per-DUT bad-block list page (39): plain skipping,
// and page 15 of logical block 0 replaced by each DUT's list with its CRC.
#include <gtest/gtest.h>

#include "bbm_schemes/skip_partition/BBMgr_Skip_PalmOne.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/ecc/EccOracle.h"
#include "tests/support/HostErrorExpect.h"

using namespace PartModel;

namespace {

// The check value the list page carries over its first m bytes: the CRC of
// all but the last four bytes, XORed with those four read big-endian.
u32 ListPageCheck(const u8* p, u32 m) { return oracle::Crc32Bzip2(p, m - 4) ^ GetBE32(p + m - 4); }

struct Decoded {
    std::vector<u32> entries;
    bool ok = false;
};

// Decodes and checks one DUT's list page: markers, count, entries, fill,
// the check value at crc_at (least significant byte first), 0xFF elsewhere.
Decoded DecodeListPage(const std::vector<u8>& page, u32 m, u32 crc_at, const std::string& what) {
    Decoded out;
    EXPECT_EQ(GetBE32(&page[0]), 0xCEFAADBAu) << what;
    const u32 n = GetLE32(&page[4]);
    EXPECT_LE(12 + 4 * n, m) << what;
    if (12 + 4 * n > m) return out;
    for (u32 i = 0; i < n; ++i) out.entries.push_back(GetLE32(&page[8 + 4 * i]));
    EXPECT_EQ(GetLE32(&page[8 + 4 * n]), 0xCAFEDEAFu) << what;
    for (u32 i = 12 + 4 * n; i < page.size(); ++i) {
        if (i >= crc_at && i < crc_at + 4) continue;
        if (page[i] != 0xFF) {
            ADD_FAILURE() << what << ": byte " << i << " is " << (int)page[i];
            return out;
        }
    }
    EXPECT_EQ(GetLE32(&page[crc_at]), ListPageCheck(page.data(), m)) << what;
    out.ok = true;
    return out;
}

class PalmOne : public LmTestEnv {};

// Four sockets on an 8-bit 2048 + 64 device (mark offset 0, CRC at 2049):
// none; two bad blocks; three early bad blocks; a block number above 16 bits.
TEST_F(PalmOne, ListPagePerSocketAndSkipPlacement) {
    const SchemeGeometry g{"x8_palm", 70000, 12, 16, 8, 2048, 64, 8};
    SchemeFixture fx(host, g);
    BadBlockMgr* s = fx.Build(39);
    EXPECT_EQ(s->GetBadBlockMarkOffset(), 0u);
    EXPECT_EQ(s->NumBlocksProgGet(), 12u);
    // The program selection stays the host's.
    EXPECT_EQ(host.CallCount("BlockEnableSet"), 0u);
    EXPECT_EQ(host.commits, 0);
    const BadLists bad = {{{7, 300}, {}, {1, 2, 3}, {4, 65536 + 300}}};
    EXPECT_FALSE(fx.PowerUp(bad));
    // DUT 3's third early bad block: one line for socket 2, one failure.
    EXPECT_TRUE(LogHas(host, "Too many early bad blocks on Skt2"));
    EXPECT_EQ(ReadFailMasks(host), std::vector<u8>{0x4});

    const auto sockets = fx.ProgramAll();
    const std::vector<std::vector<u32>> wantEntries = {{7, 300}, {}, {1, 2, 3}, {4, 300}};
    const u32 pb = g.PageBytes();
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const std::string what = "DUT " + std::to_string(d + 1);
        const auto& got = sockets[d].pages;
        ASSERT_EQ(got.size(), (size_t)12 * 16) << what;
        for (u32 b = 0; b < 12; ++b) {
            const u32 phys = RefSkip(bad[d], b);
            for (u32 p = 0; p < 16; ++p) {
                auto it = got.find({phys, p});
                ASSERT_NE(it, got.end()) << what << " block " << b << " page " << p;
                if (b == 0 && p == 15) continue;
                const size_t at = ((size_t)b * 16 + p) * pb;
                EXPECT_TRUE(std::equal(it->second.data.begin(), it->second.data.end(),
                                       fx.image().begin() + (long)at))
                    << what << " block " << b << " page " << p;
            }
        }
        const Decoded dec = DecodeListPage(got.at({0, 15}).data, 2048, 2049, what);
        EXPECT_TRUE(dec.ok) << what;
        EXPECT_EQ(dec.entries, wantEntries[d]) << what;
        EXPECT_EQ(got.at({0, 15}).data[2048], 0xFF) << what << ": the mark byte";
    }
    // DUT 1's page head byte by byte: head marker, count 2, blocks 7 and 300,
    // tail marker.
    const std::vector<u8> head(sockets[0].pages.at({0, 15}).data.begin(),
                               sockets[0].pages.at({0, 15}).data.begin() + 20);
    EXPECT_EQ(head, (std::vector<u8>{0xCE, 0xFA, 0xAD, 0xBA, 2, 0, 0, 0, 7, 0, 0, 0, 0x2C, 1, 0, 0,
                                     0xAF, 0xDE, 0xFE, 0xCA}));
}

// Other page sizes: mark offset 5, the CRC at the main size rounded down to
// a multiple of 4 (a 16-bit part's main size counted in words).
TEST_F(PalmOne, CrcPlaceOnOtherPageSizes) {
    const SchemeGeometry geos[] = {{"x8_small", 64, 8, 16, 4, 512, 16, 8},
                                   {"x16", 64, 8, 16, 4, 1024, 32, 16}};
    for (const SchemeGeometry& g : geos) {
        SchemeFixture fx(host, g);
        BadBlockMgr* s = fx.Build(39);
        EXPECT_EQ(s->GetBadBlockMarkOffset(), 5u) << g.name;
        fx.PowerUp({{{}, {9, 10}, {}, {}}});
        ImagePageInfo slice = fx.WholeSlice();
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
        s->PageDataGet(0, 15, mode, data, slice);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            ASSERT_NE(data[d], nullptr);
            const std::vector<u8> page(data[d], data[d] + g.PageBytes());
            const Decoded dec = DecodeListPage(page, g.page_size, g.page_size, g.name);
            const std::vector<u32> want = d == 1 ? std::vector<u32>{9, 10} : std::vector<u32>{};
            EXPECT_EQ(dec.entries, want) << g.name;
        }
        // Verify delivers the same pages again; other pages are the image's.
        const std::vector<u8> first(data[1], data[1] + g.PageBytes());
        s->PageDataGet(0, 15, mode, data, slice);
        EXPECT_EQ(std::vector<u8>(data[1], data[1] + g.PageBytes()), first);
        s->PageDataGet(0, 14, mode, data, slice);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
        EXPECT_EQ(data[0], slice.beg_data_p + 14 * g.PageBytes());
    }
}

// The list page must hold the longest list: "BB: max allowed" entries.
TEST_F(PalmOne, LongestListMustFitThePage) {
    // 512 main bytes: 12 bytes of markers and count leave room for 125.
    SchemeFixture fx(host, {"x8_small", 256, 8, 16, 126, 512, 16, 8});
    EXPECT_HOST_ERROR_THAT(fx.Build(39), ERR_ALGO_FAIL,
                           ::testing::HasSubstr("\"BB: max allowed\" (126)"));
    SchemeFixture fits(host, {"x8_small", 256, 8, 16, 125, 512, 16, 8});
    BadBlockMgr* s = fits.Build(39);
    BadLists bad;
    for (u32 b = 100; b < 225; ++b) bad[0].push_back(b);
    fits.PowerUp(bad);
    ImagePageInfo slice = fits.WholeSlice();
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4];
    s->PageDataGet(0, 15, mode, data, slice);
    const Decoded dec =
        DecodeListPage(std::vector<u8>(data[0], data[0] + 528), 512, 512, "full list");
    EXPECT_TRUE(dec.ok);
    EXPECT_EQ(dec.entries, bad[0]);
}

TEST_F(PalmOne, BlockWithoutPageFifteenIsRefused) {
    SchemeFixture fx(host, {"x8_small", 64, 8, 15, 4, 512, 16, 8});
    EXPECT_HOST_ERROR(fx.Build(39), ERR_ALGO_FAIL,
                      "The bad block list page 15 needs more than 15 pages per block");
}

TEST_F(PalmOne, EarlyBadBlocksAndBaseChecks) {
    // Blocks 0, 1 and 2 on DUT 2: the base fails it for block 0, the early
    // check once more; 1, 2 and 3 on DUT 4: only the early check.
    SchemeFixture fx(host, {"x8_small", 64, 8, 16, 4, 512, 16, 8});
    fx.Build(39);
    EXPECT_FALSE(fx.PowerUp({{{}, {0, 1, 2}, {}, {1, 2, 3}}}));
    EXPECT_TRUE(LogHas(host, "Block 0 is bad on Skt3"));
    EXPECT_TRUE(LogHas(host, "Too many early bad blocks on Skt3"));
    EXPECT_TRUE(LogHas(host, "Too many early bad blocks on Skt1"));
    EXPECT_EQ(ReadFailMasks(host), (std::vector<u8>{0x2, 0x2, 0x8}));
}

TEST_F(PalmOne, TranslationBeyondDeviceIsClass40OnAnyDut) {
    SchemeFixture fx(host, {"x8_small", 16, 16, 16, 4, 512, 16, 8});
    BadBlockMgr* s = fx.Build(39);
    EXPECT_EQ(s->NumBlocksProgGet(), 12u);
    EXPECT_EQ(s->NumBlocksReadGet(), 12u);
    fx.PowerUp({{{}, {}, {}, {2, 3, 4, 5}}});
    SetActiveDuts(host, 0x7);  // DUT 4 inactive: still an error
    u32 phys[4];
    s->BlockNumTranslate(11, phys);
    EXPECT_EQ(phys[3], 15u);
    EXPECT_EQ(phys[0], 11u);
    EXPECT_HOST_ERROR(s->BlockNumTranslate(12, phys), ERR_OUT_OF_RANGE, nullptr);
}

TEST_F(PalmOne, RefusedHostMemoryIsClass553) {
    for (u64 nth = 1; nth <= 4; ++nth) {
        SchemeFixture fx(host, {"x8_small", 64, 8, 16, 4, 512, 16, 8});
        host.FailHostMemAfter(host.CallCount("HostMemAlloc") + nth);
        EXPECT_THROW(fx.Build(39), HostError);
        EXPECT_EQ(host.errors.back().errClass, (u32)ERR_ALGO_FAIL);
        host.FailHostMemAfter(0);
        EXPECT_EQ(host.HostMemOutstanding(), 0u);
    }
}

}  // namespace
