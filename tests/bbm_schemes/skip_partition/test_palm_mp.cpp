// The three-partition scheme with reserves (93): boot code, tokens and the
// OS image, skipping inside each partition; the reserves go to the top
// block that is good on every DUT.
#include <gtest/gtest.h>

#include "bbm_schemes/skip_partition/BBMgr_PalmMP.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/support/HostErrorExpect.h"

using namespace PartModel;

namespace {

struct PalmOptions {
    u32 boot_max, tokens_max, tokens_start, os_start;  // kNone: absent
};

void SetPalm(SimHost& host, const PalmOptions& o) {
    const std::pair<const char*, u32> v[] = {{"PMP: BootCode Parition MaxBB", o.boot_max},
                                             {"PMP: Tokens Parition MaxBB", o.tokens_max},
                                             {"PMP: Tokens Parition Physical Block starts", o.tokens_start},
                                             {"PMP: OS Image Parition Physical Block starts", o.os_start}};
    for (const auto& x : v)
        if (x.second != kNone) host.SetOption(x.first, x.second);
}

// The model: a reserve block goes to the top block good on all DUTs; any
// other block to the next good block of its partition's chain.
struct PalmModel {
    PalmOptions o;
    u32 dev;
    bool Reserve(u32 l) const {
        return (l + o.boot_max >= o.tokens_start && l < o.tokens_start) ||
               (l + o.tokens_max >= o.os_start && l < o.os_start);
    }
    u32 Place(const BadLists& bad, u32 d, u32 l) const {
        if (Reserve(l)) {
            std::set<u32> any;
            for (const auto& b : bad) any.insert(b.begin(), b.end());
            u32 c = dev - 1;
            while (any.count(c)) --c;
            return c;
        }
        const u32 first = l < o.tokens_start ? 0 : l < o.os_start ? o.tokens_start : o.os_start;
        return RefSkip(bad[d], l, first);
    }
};

class PalmMpScheme : public LmTestEnv {};

TEST_F(PalmMpScheme, FourSocketsInTheirPartitions) {
    // 64 blocks, limit 8: boot code 0 .. 15 with reserve 14, 15; tokens 16
    // .. 31 with reserve 29 .. 31; the OS image from 32. 61 blocks counted.
    const PalmOptions o = {2, 3, 16, 32};
    // DUT 3: three boot bad blocks (two allowed); DUT 4: four in the
    // tokens partition (three allowed). Block 63 is bad on DUT 2, so the
    // reserves go to block 62.
    const BadLists bad = {{{}, {3, 20, 63}, {1, 2, 5}, {16, 17, 18, 19, 40}}};
    for (const SchemeGeometry& g : {X16Layout(64, 8), Large8Layout(64, 8)}) {
        host.eventLog.clear();
        host.failures.clear();
        host.commits = 0;
        SchemeFixture fx(host, g);
        SetPalm(host, o);
        fx.Build(93);
        EXPECT_EQ(fx.scheme()->NumBlocksProgGet(), 61u);
        EXPECT_EQ(fx.scheme()->NumBlocksReadGet(), 61u);
        std::set<u32> selected;
        for (u32 b = 0; b < 64; ++b)
            if (b != 14 && b != 15 && (b < 29 || b > 31)) selected.insert(b);
        ExpectSelection(host, 64, selected);
        EXPECT_EQ(host.commits, 1);

        EXPECT_FALSE(fx.PowerUp(bad));
        const auto sockets = fx.ProgramAll();
        const auto maps = fx.TranslateAll();
        const PalmModel model{o, 64};
        std::set<u32> programmed;
        for (u32 b : selected)
            if (b < 61) programmed.insert(b);
        for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
            std::vector<u32> want(61);
            for (u32 l = 0; l < 61; ++l) want[l] = model.Place(bad, d, l);
            EXPECT_EQ(maps[d], want) << g.name << " DUT " << d + 1;
            want.resize(64, kNone);
            ExpectPlacement(fx, sockets[d], want, programmed, g.name + " DUT " + std::to_string(d + 1));
        }
        EXPECT_EQ(maps[0][15], 62u);
        EXPECT_EQ(maps[0][30], 62u);
        // The zero-based DUT index in the texts.
        EXPECT_TRUE(LogHas(host, "There are too many bad blocks#3 in bootcode partition on DUT2 \n"));
        EXPECT_TRUE(LogHas(host, "There are too many bad blocks#4 in tokens partition on DUT3 \n"));
        EXPECT_EQ(ReadFailMasks(host), (std::vector<u8>{0x4, 0x8}));
    }
}

struct PalmCase {
    const char* name;
    BadLists bad;
    std::vector<std::array<u32, 3>> places;  // DUT, logical, physical
    std::vector<u8> failed;
    const char* line;  // event-log line, or null
};

// Options 4, 8, 64, 256 on 4096 blocks with 80 listed bad blocks allowed.
const PalmCase kPalm[] = {
    {"NoBadBlocks", {}, {{0, 0, 0}, {0, 59, 59}, {0, 60, 4095}, {3, 255, 4095}, {0, 256, 256}}, {}, nullptr},
    {"BootBadBlock", {{{10}, {}, {}, {}}}, {{0, 10, 11}, {0, 59, 60}, {0, 64, 64}, {1, 10, 10}}, {}, nullptr},
    {"TokensBadBlock", {{{}, {64}, {}, {}}}, {{1, 64, 65}, {1, 63, 4095}, {0, 64, 64}}, {}, nullptr},
    {"FiveBootBadBlocks", {{{}, {}, {1, 2, 3, 4, 5}, {}}}, {{2, 1, 6}}, {0x4},
     "There are too many bad blocks#5 in bootcode partition on DUT2 \n"},
    {"NineTokensBadBlocks", {{{}, {}, {}, {64, 65, 66, 67, 68, 69, 70, 71, 255}}}, {{3, 64, 72}}, {0x8},
     "There are too many bad blocks#9 in tokens partition on DUT3 \n"},
    {"LastBlockBadOnOneDut", {{{}, {4095}, {}, {}}}, {{0, 61, 4094}, {1, 61, 4094}, {3, 250, 4094}}, {}, nullptr},
};

class PalmMpCases : public LmTestEnv, public ::testing::WithParamInterface<PalmCase> {};

TEST_P(PalmMpCases, Translation) {
    const PalmCase& c = GetParam();
    SchemeFixture fx(host, SchemeGeometries::X16(4096, 4096, 80));
    SetPalm(host, {4, 8, 64, 256});
    fx.Build(93);
    EXPECT_EQ(fx.scheme()->NumBlocksProgGet(), 4028u);
    for (u32 b : {59u, 64u, 247u, 256u}) EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
    for (u32 b : {60u, 63u, 248u, 255u}) EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
    fx.PowerUp(c.bad);
    for (const auto& pl : c.places) {
        u32 phys[4];
        fx.scheme()->BlockNumTranslate(pl[1], phys);
        EXPECT_EQ(phys[pl[0]], pl[2]) << "DUT " << pl[0] + 1 << " logical " << pl[1];
    }
    EXPECT_EQ(ReadFailMasks(host), c.failed);
    if (c.line) {
        EXPECT_TRUE(LogHas(host, c.line));
    }
}

INSTANTIATE_TEST_SUITE_P(Palm, PalmMpCases, ::testing::ValuesIn(kPalm),
                         [](const ::testing::TestParamInfo<PalmCase>& i) { return i.param.name; });

TEST_F(PalmMpScheme, ReserveWithoutAGoodTopBlockIsRefused) {
    // Blocks 4028 .. 4095 bad on DUT 1: the top common good block 4027 lies
    // below the 4028 blocks counted.
    SchemeFixture fx(host, SchemeGeometries::X16(4096, 4096, 80));
    SetPalm(host, {4, 8, 64, 256});
    fx.Build(93);
    BadLists bad;
    for (u32 b = 4028; b < 4096; ++b) bad[0].push_back(b);
    fx.PowerUp(bad);
    u32 phys[4];
    EXPECT_HOST_ERROR(fx.scheme()->BlockNumTranslate(62, phys), ERR_ALGO_FAIL,
                      "Too many BadBlocks ERROR: Please use another chip to load!");
    fx.scheme()->BlockNumTranslate(65, phys);  // outside the reserves
    EXPECT_EQ(phys[0], 65u);
}

struct PalmError {
    const char* name;
    PalmOptions o;
    const char* msg;  // class 553
};

const PalmError kPalmErrors[] = {
    {"BootMissing", {kNone, 8, 64, 256}, "Missed Special Feature 'PMP: BootCode Parition MaxBB'"},
    {"TokensMissing", {4, kNone, 64, 256}, "Missed Special Feature 'PMP: Tokens Parition MaxBB'"},
    {"TokensStartMissing", {4, 8, kNone, 256}, "Missed PMP: Tokens Parition Physical Block starts'"},
    {"OsStartMissing", {4, 8, 64, kNone}, "Missed PMP: OS Image Parition Physical Block starts'"},
    {"BootReserveAboveTokensStart", {65, 8, 64, 256}, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock"},
    {"TokensReserveFillsTokens", {4, 192, 64, 256},
     "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
    {"OsBelowTokens", {4, 8, 256, 64}, "ERROR: m_dwTokensPhyStartBlock<m_dwOSImagePhyStartBlock<=m_dev_blocks is required"},
    {"OsAtTokens", {4, 0, 256, 256}, "ERROR: m_dwTokensPhyStartBlock<m_dwOSImagePhyStartBlock<=m_dev_blocks is required"},
    {"OsBeyondDevice", {4, 8, 64, 4097}, "ERROR: m_dwTokensPhyStartBlock<m_dwOSImagePhyStartBlock<=m_dev_blocks is required"},
};

class PalmMpErrors : public LmTestEnv, public ::testing::WithParamInterface<PalmError> {};

TEST_P(PalmMpErrors, Refused) {
    const PalmError& c = GetParam();
    SchemeFixture fx(host, SchemeGeometries::X16(4096, 4096, 80));
    SetPalm(host, c.o);
    EXPECT_HOST_ERROR(fx.Build(93), ERR_ALGO_FAIL, c.msg);
    EXPECT_EQ(host.CallCount("BlockEnableSet"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Palm, PalmMpErrors, ::testing::ValuesIn(kPalmErrors),
                         [](const ::testing::TestParamInfo<PalmError>& i) { return i.param.name; });

TEST_F(PalmMpScheme, EmptyBootPartition) {
    // Tokens from block 0: no boot code and no boot reserve.
    SchemeFixture fx(host, X16Layout(64, 8));
    SetPalm(host, {0, 2, 0, 16});
    fx.Build(93);
    EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 0));
    EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 14));
    EXPECT_FALSE(fx.PowerUp({{{1, 2}, {}, {}, {}}}));
    EXPECT_EQ(fx.TranslateAll()[0][0], 0u);
    EXPECT_TRUE(host.failures.empty());
}

}  // namespace
