// The 16-partition SMP forms (120 with its boot partition, 149) and the SMP
// form with a special range placed in pairs (215).
#include <gtest/gtest.h>

#include "bbm_schemes/skip_partition/BBMgr_SkipMPF_No_OMAP.h"
#include "bbm_schemes/skip_partition/BBMgr_SkipMPF_OMAP.h"
#include "bbm_schemes/skip_partition/BBMgr_SkipMPF_V21.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/support/HostErrorExpect.h"

using namespace PartModel;

namespace {

// Partitions in blocks, given to the scheme in pages: the first page of the
// start block, the last page of the end block, the length in whole blocks.
void SetSmpBlocks(SimHost& host, u32 pages_per_block, const std::vector<Part>& parts) {
    host.SetOption("SMP Partition Number", (u32)parts.size());
    for (u32 n = 1; n <= parts.size(); ++n) {
        const std::string base = "SMP Partition " + std::to_string(n) + " ";
        const Part& p = parts[n - 1];
        host.SetOption(base + "Start", p.start * pages_per_block);
        host.SetOption(base + "End", p.end * pages_per_block + pages_per_block - 1);
        host.SetOption(base + "Length", p.len * pages_per_block);
    }
}

class SmpVariants : public LmTestEnv {};

TEST_F(SmpVariants, Registrations) {
    ExpectRegistryRow(120, "Skip with Partition style", "..\\BBMgr_Skip_Partition_OMAP_boot",
                      &BBMgr_SkipMPF_OMAP::Construct);
    ExpectRegistryRow(149, "Skip with Partition style", "..\\BBMgr_Skip_Partition_NO_OMAP_boot",
                      &BBMgr_SkipMPF_No_OMAP::Construct);
    ExpectRegistryRow(215, "Skip with Partition V21 style", "..\\BBMgr_Skip_Partition_V21",
                      &BBMgr_SkipMPF_V21::Construct);
}

// Partition 1 = blocks 0 .. 3 (its length option says 1 block, the scheme
// keeps 3), partition 2 = blocks 8 .. 15 with 5 data blocks.
const std::vector<Part> kBoot = {{0, 3, 1}, {8, 15, 5}};

TEST_F(SmpVariants, BootPartitionReplicatesImageBlock0) {
    const SchemeGeometry g = X16Layout(32, 4);
    SchemeFixture fx(host, g);
    host.SetBlockEnabled(BLK_LIST_PROGRAM, 20, false);  // the host's own choice stays
    SetSmpBlocks(host, g.pages_per_block, kBoot);
    fx.MakeImage();
    fx.Build(120);
    auto* s = static_cast<BBMgr_SkipMPF_OMAP*>(fx.scheme());
    EXPECT_EQ(s->m_part_len[0], 3u);
    EXPECT_FALSE(s->HasSpecialBBmark());
    // Partition 1's blocks but its last, partition 2's data, and every block
    // outside the partitions as the host had it.
    std::set<u32> sel = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (u32 b = 16; b < 32; ++b)
        if (b != 20) sel.insert(b);
    ExpectSelection(host, 32, sel);

    const BadLists bad = {{{}, {9}, {1}, {}}};
    EXPECT_FALSE(fx.PowerUp(bad));
    const auto maps = fx.TranslateAll();
    EXPECT_EQ(std::vector<u32>(maps[2].begin(), maps[2].begin() + 4), (std::vector<u32>{0, 2, 3, 4}));
    const auto got = fx.ProgramAll();
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const std::vector<u32> model = Map(32, kBoot, bad[d]);
        EXPECT_EQ(maps[d], model) << "DUT " << d + 1;
        size_t pages = 0;
        for (u32 b : sel) pages += model[b] == kNone ? 0 : g.pages_per_block;
        EXPECT_EQ(got[d].pages.size(), pages) << "DUT " << d + 1;
        for (u32 b : sel) {
            if (model[b] == kNone) continue;
            for (u32 p = 0; p < g.pages_per_block; ++p) {
                auto it = got[d].pages.find({model[b], p});
                ASSERT_NE(it, got[d].pages.end()) << "DUT " << d + 1 << " logical " << b;
                // Up to partition 1's end the image's first block, page for
                // page; beyond it the image's own block.
                EXPECT_EQ(it->second.data, fx.ImagePage(b <= 3 ? 0 : b, p))
                    << "DUT " << d + 1 << " logical " << b << " page " << p;
            }
        }
    }
    // Reading delivers the image's own pages.
    ImagePageInfo slice = fx.WholeSlice();
    u8* data = nullptr;
    fx.scheme()->PageDataGetRead(2, 1, data, slice);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(std::equal(data, data + g.PageBytes(), fx.ImagePage(2, 1).begin()));
}

TEST_F(SmpVariants, BootPartitionHasOneSpareBlock) {
    SchemeFixture fx(host, X16Layout(32, 4));
    SetSmpBlocks(host, 4, kBoot);
    fx.MakeImage();
    fx.Build(120);
    EXPECT_FALSE(fx.PowerUp({{{}, {1, 2}, {}, {}}}));
    EXPECT_TRUE(LogHas(host, "Not enough blocks in partition 0 on DUT3 \n"));
    EXPECT_EQ(ReadFailMasks(host), std::vector<u8>{0x2});
}

TEST_F(SmpVariants, BootBlockNeedsWorkSpaceAndImage) {
    const SchemeGeometry g = X16Layout(32, 4);
    const u32 block = g.PageBytes() * g.pages_per_block;
    {
        SchemeFixture fx(host, g);
        SetSmpBlocks(host, 4, kBoot);
        fx.MakeImage();
        host.SetWorkSpace(block - 1);
        EXPECT_HOST_ERROR(fx.Build(120), ERR_CHECK_DATABASE, "Work Space not large enough, check Database !!!");
    }
    {
        SchemeFixture fx(host, g);
        SetSmpBlocks(host, 4, kBoot);
        host.SetWorkSpace(block);
        host.SetImage(std::vector<u8>(block - 2, 0x5A));
        EXPECT_HOST_ERROR(fx.Build(120), ERR_ALGO_UNSUPPORTED, "ImageBufGet Failed");
    }
    // A work space of exactly one block holds the image's first block.
    SchemeFixture fx(host, g);
    SetSmpBlocks(host, 4, kBoot);
    fx.MakeImage();
    fx.Build(120);
    const u8* ws = static_cast<BBMgr_SkipMPF_OMAP*>(fx.scheme())->m_boot_block_p;
    ASSERT_NE(ws, nullptr);
    EXPECT_TRUE(std::equal(ws, ws + block, fx.image().begin()));
}

TEST_F(SmpVariants, NoOmapKeepsTheHostsSelectionOutsideTheReserves) {
    SchemeFixture fx(host, X16Layout(32, 4));
    host.SetBlockEnabled(BLK_LIST_PROGRAM, 5, false);
    SetSmpBlocks(host, 4, {{0, 3, 1}, {8, 15, 5}, {20, 23, 2}});
    fx.Build(149);
    std::set<u32> sel;
    for (u32 b = 0; b < 32; ++b) sel.insert(b);
    for (u32 b : {5u, 13u, 14u, 15u, 22u, 23u}) sel.erase(b);
    ExpectSelection(host, 32, sel);
    const BadLists bad = {{{}, {2}, {9, 10}, {}}};
    EXPECT_FALSE(fx.PowerUp(bad));
    const auto maps = fx.TranslateAll();
    for (int d = 0; d < MAX_SOCKET_NUM; ++d)
        EXPECT_EQ(maps[d], Map(32, {{0, 3, 1}, {8, 15, 5}, {20, 23, 2}}, bad[d])) << "DUT " << d + 1;
}

TEST_F(SmpVariants, SixteenPartitionsAtMost) {
    for (u32 id : {120u, 149u}) {
        SchemeFixture fx(host, X16Layout(64, 4));
        fx.MakeImage();
        std::vector<Part> parts;
        for (u32 j = 0; j < 17; ++j) parts.push_back({3 * j, 3 * j + 2, 1});
        SetSmpBlocks(host, 4, parts);
        EXPECT_HOST_ERROR(fx.Build(id), ERR_ALGO_FAIL, "SMP Partition Number 17 exceeds 16 partitions.");
        host.SetOption("SMP Partition Number", 16);
        fx.Build(id);
    }
}

// ---- 215: pairs in the special range ----

struct PairCase {
    const char* name;
    u32 dev_blocks;
    u32 special_start, special_end;  // 0, 0: the defaults
    Part part;
    std::vector<u32> bad;
    // logical block -> physical block, spot checks
    std::vector<std::pair<u32, u32>> want;
    bool short_dut;
};

const PairCase kPairs[] = {
    // The defaults: blocks 509 .. 3708 in pairs from 509.
    {"DefaultsNoBad", 4096, 0, 0, {0, 4095, 3996}, {},
     {{508, 508}, {509, 509}, {510, 510}, {3708, 3708}, {3709, 3709}}, false},
    {"Bad600SkipsPair599", 4096, 0, 0, {0, 4095, 3996}, {600},
     {{597, 597}, {598, 598}, {599, 601}, {600, 602}, {3708, 3710}, {3709, 3711}}, false},
    {"Bad601SkipsPair601", 4096, 0, 0, {0, 4095, 3996}, {601},
     {{599, 599}, {600, 600}, {601, 603}, {602, 604}}, false},
    {"LaterPairSkippedToo", 4096, 0, 0, {0, 4095, 3996}, {599, 600, 700},
     {{598, 598}, {599, 601}, {696, 698}, {697, 701}, {698, 702}, {3708, 3712}}, false},
    // A bad block before the range: the pairs start where the candidate is.
    {"PairsFollowTheCandidate", 64, 10, 19, {0, 63, 40}, {5, 11},
     {{4, 4}, {5, 6}, {9, 10}, {10, 13}, {11, 14}, {19, 22}, {20, 23}}, false},
    {"PartlyOverlappingPartitionSkipsSingly", 64, 10, 19, {12, 40, 20}, {14},
     {{13, 13}, {14, 15}, {15, 16}}, false},
    // Three bad blocks fit a room of four counted singly, but each costs a
    // pair: partition 1's data runs past its end.
    {"PairsSpillPastThePartition", 64, 10, 19, {0, 23, 20}, {11, 13, 15},
     {{10, 16}, {19, 25}}, true},
};

class SmpPairs : public LmTestEnv, public ::testing::WithParamInterface<PairCase> {};

TEST_P(SmpPairs, Placement) {
    const PairCase& c = GetParam();
    SchemeFixture fx(host, X16Layout(c.dev_blocks, 8));
    if (c.special_end != 0) {
        host.SetOption("SWP: Special Range Start Block", c.special_start);
        host.SetOption("SWP: Special Range End Block", c.special_end);
    }
    SetSmpBlocks(host, 4, {c.part});
    fx.Build(215);
    const auto* s = static_cast<BBMgr_SkipMPF_V21*>(fx.scheme());
    EXPECT_EQ(s->m_special_start, c.special_end ? c.special_start : 509u);
    EXPECT_EQ(s->m_special_end, c.special_end ? c.special_end : 3708u);
    EXPECT_FALSE(fx.PowerUp({{{}, c.bad, {}, {}}}));
    const auto maps = fx.TranslateAll();
    for (const auto& w : c.want) EXPECT_EQ(s->m_block_map[1][w.first], w.second) << "logical " << w.first;
    // No logical block goes to a bad block or to a block twice.
    std::set<u32> used;
    for (u32 k = c.part.start; k < c.part.start + c.part.len; ++k) {
        const u32 m = s->m_block_map[1][k];
        EXPECT_EQ(std::count(c.bad.begin(), c.bad.end(), m), 0) << "logical " << k;
        EXPECT_TRUE(used.insert(m).second) << "logical " << k;
    }
    // The other DUTs have no bad block and keep the blocks' own numbers.
    for (u32 k = c.part.start; k <= c.part.end; ++k) EXPECT_EQ(maps[0][k], k);
    EXPECT_EQ(ReadFailMasks(host), c.short_dut ? std::vector<u8>{0x2} : std::vector<u8>{});
    EXPECT_EQ(LogHas(host, "Not enough blocks in partition 0 on DUT3 \n"), c.short_dut);
}

INSTANTIATE_TEST_SUITE_P(V21, SmpPairs, ::testing::ValuesIn(kPairs),
                         [](const ::testing::TestParamInfo<PairCase>& i) { return i.param.name; });

TEST_F(SmpVariants, OddSpecialRangeRefused) {
    SchemeFixture fx(host, X16Layout(64, 4));
    SetSmpBlocks(host, 4, {{0, 63, 40}});
    host.SetOption("SWP: Special Range End Block", 3707);
    EXPECT_HOST_ERROR(fx.Build(215), ERR_ALGO_FAIL, "The special Range must have even number of blocks!");
    // Refused before any partition option is read.
    const std::vector<std::string> unread = host.UnreadOptions();
    EXPECT_NE(std::find(unread.begin(), unread.end(), "SMP Partition Number"), unread.end());
    EXPECT_EQ(host.CallCount("BlockEnableSet"), 0u);
}

TEST_F(SmpVariants, V21KeepsTheSmpSelectionAndMarks) {
    SchemeFixture fx(host, X16Layout(64, 4));
    SetSmpBlocks(host, 4, {{4, 19, 10}, {30, 40, 5}});
    fx.Build(215);
    ExpectSelection(host, 64, DataBlocks({{4, 19, 10}, {30, 40, 5}}));
    EXPECT_TRUE(fx.scheme()->HasSpecialBBmark());
    EXPECT_EQ(MarkCodes(fx.scheme()->GetSpecialBBmark()), Codes(64, {{0, 1}}));
}

}  // namespace
