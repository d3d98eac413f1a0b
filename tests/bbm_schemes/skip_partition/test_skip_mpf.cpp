// The SMP partition skip scheme (66): partitions from page-numbered
// options, skipping inside each, the reserve and outside blocks deselected.
#include <gtest/gtest.h>

#include "bbm_schemes/skip_partition/BBMgr_SkipMPF.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/support/HostErrorExpect.h"

using namespace PartModel;

namespace {

struct SmpPart {
    u32 start, end, len;  // pages, as the options give them
};

void SetSmp(SimHost& host, const std::vector<SmpPart>& parts, u32 count) {
    host.SetOption("SMP Partition Number", count);
    for (u32 n = 1; n <= parts.size(); ++n) {
        const std::string base = "SMP Partition " + std::to_string(n) + " ";
        host.SetOption(base + "Start", parts[n - 1].start);
        host.SetOption(base + "End", parts[n - 1].end);
        host.SetOption(base + "Length", parts[n - 1].len);
    }
}
void SetSmp(SimHost& host, const std::vector<SmpPart>& parts) {
    SetSmp(host, parts, (u32)parts.size());
}

class SmpScheme : public LmTestEnv {};

// Four pages per block. Partition 1: pages 5 .. 67 (blocks 1 .. 16), 45
// pages of data (12 blocks); partition 2: blocks 20 .. 39 with 16; partition
// 3: blocks 40 .. 63 with 77 pages (20 blocks).
const std::vector<SmpPart> kSmp = {{5, 67, 45}, {80, 159, 64}, {160, 255, 77}};
const std::vector<Part> kBlocks = {{1, 16, 12}, {20, 39, 16}, {40, 63, 20}};
const BadLists kBad = {{{}, {5, 25}, {16, 63}, {3, 4, 6, 8, 10}}};

TEST_F(SmpScheme, FourSocketsPlacedPerPartition) {
    for (const SchemeGeometry& g : {X16Layout(), Large8Layout()}) {
        SimHost& h = host;
        h.calls.clear();
        h.commits = 0;
        h.eventLog.clear();
        h.failures.clear();
        SchemeFixture fx(h, g);
        SetSmp(h, kSmp);
        fx.Build(66);
        const auto* s = static_cast<BBMgr_SkipMPF*>(fx.scheme());
        for (u32 j = 0; j < 3; ++j) {
            EXPECT_EQ(s->m_part_start[j], kBlocks[j].start);
            EXPECT_EQ(s->m_part_end[j], kBlocks[j].end);
            EXPECT_EQ(s->m_part_len[j], kBlocks[j].len);
            EXPECT_EQ(s->m_part_reserve[j], kBlocks[j].end + 1 - kBlocks[j].start - kBlocks[j].len);
        }
        ExpectSelection(h, 64, DataBlocks(kBlocks));
        // Reserves from the last partition down, then the blocks outside
        // the partitions in ascending order, then one commit.
        std::vector<long long> order;
        for (const auto& c : h.calls) {
            if (c.name == "BlockEnableSet") order.push_back(c.args[1]);
            if (c.name == "BlockEnableCommit") order.push_back(-1);
        }
        const std::vector<long long> want = {63, 62, 61, 60, 39, 38, 37, 36, 16, 15, 14, 13,
                                             0,  17, 18, 19, -1};
        EXPECT_EQ(order, want);

        EXPECT_FALSE(fx.PowerUp(kBad));
        const auto sockets = fx.ProgramAll();
        const auto maps = fx.TranslateAll();
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            const std::vector<u32> model = Map(64, kBlocks, kBad[d]);
            EXPECT_EQ(maps[d], model) << g.name << " DUT " << d + 1;
            ExpectPlacement(fx, sockets[d], model, DataBlocks(kBlocks),
                            g.name + " DUT " + std::to_string(d + 1));
            for (u32 j = 0; j < 3; ++j) EXPECT_EQ(s->m_part_bad_cnt[d][j], BadIn(kBlocks[j], kBad[d]));
        }
        EXPECT_EQ(maps[3][12], 17u);  // partition 1's last data block lies after it
        EXPECT_TRUE(LogHas(h, "Not enough blocks in partition 0 on DUT1 \n"));
        EXPECT_EQ(ReadFailMasks(h), std::vector<u8>{0x8});
    }
}

TEST_F(SmpScheme, PagesBecomeBlocks) {
    // 64 pages per block: pages 0 .. 1279 are blocks 0 .. 19; 640 pages are
    // 10 blocks, 641 pages 11; pages 1344 .. 1408 are blocks 21 and 22.
    SchemeFixture fx(host, SchemeGeometries::X16(32, 32, 4));
    SetSmp(host, {{0, 1279, 640}, {1344, 1408, 65}});
    fx.Build(66);
    const auto* s = static_cast<BBMgr_SkipMPF*>(fx.scheme());
    EXPECT_EQ(s->m_part_end[0], 19u);
    EXPECT_EQ(s->m_part_len[0], 10u);
    EXPECT_EQ(s->m_part_start[1], 21u);
    EXPECT_EQ(s->m_part_end[1], 22u);
    EXPECT_EQ(s->m_part_len[1], 2u);
    ExpectSelection(host, 32, DataBlocks({{0, 19, 10}, {21, 22, 2}}));
    fx.PowerUp({{{}, {3}, {}, {5, 6}}});
    const auto maps = fx.TranslateAll();
    EXPECT_EQ(std::vector<u32>(maps[1].begin(), maps[1].begin() + 5),
              (std::vector<u32>{0, 1, 2, 4, 5}));
    EXPECT_EQ(maps[3][5], 7u);
    EXPECT_EQ(maps[3][6], 8u);
    EXPECT_EQ(maps[0][20], kNone);  // between the partitions
    EXPECT_EQ(maps[0][23], kNone);  // after the last one

    SetSmp(host, {{0, 1279, 641}});
    fx.Build(66);
    EXPECT_EQ(static_cast<BBMgr_SkipMPF*>(fx.scheme())->m_part_len[0], 11u);
}

TEST_F(SmpScheme, NoPartitionsIsRefused) {
    SchemeFixture fx(host, X16Layout(32, 4));
    SetSmp(host, {}, 0);
    EXPECT_HOST_ERROR(fx.Build(66), ERR_ALGO_FAIL, "No block of the image lies in a used partition.");
}

TEST_F(SmpScheme, AllTwentyEightPartitions) {
    std::vector<SmpPart> parts;
    std::vector<Part> blocks;
    for (u32 j = 0; j < 28; ++j) {
        parts.push_back({j * 8, j * 8 + 7, 4});  // blocks 2j, 2j + 1, one data block
        blocks.push_back({2 * j, 2 * j + 1, 1});
    }
    SchemeFixture fx(host, X16Layout(64, 4));
    SetSmp(host, parts);
    fx.Build(66);
    ExpectSelection(host, 64, DataBlocks(blocks));
    fx.PowerUp({{{}, {}, {}, {54}}});
    EXPECT_EQ(fx.TranslateAll()[3], Map(64, blocks, {54}));
}

struct SmpOptionCase {
    const char* name;
    std::vector<SmpPart> parts;
    u32 count;
    const char* msg;  // class 553
};

const SmpOptionCase kSmpErrors[] = {
    {"TooManyPartitions", {}, 29, "SMP Partition Number 29 exceeds 28 partitions."},
    {"EndBeyondDevice", {{0, 64 * 4 + 4, 8}}, 1, "Partition End Address exceeds device size."},
    {"EndUnused", {{0, 0xFFFFFFFFu, 8}}, 1, "Partition End Address exceeds device size."},
    {"LengthAboveSize", {{0, 7, 12}}, 1, "Partition Length exceeds partition size."},
    {"WrappingLength", {{8, 20, 0xFFFFFFFFu}}, 1, "Partition Length is invalid value."},
    {"EndBelowStart", {{40, 20, 4}}, 1, "Partition End Address is below its Start Address."},
    {"Overlapping", {{0, 63, 8}, {40, 100, 8}}, 2, "Partitions overlap or are not in ascending order."},
    {"Descending", {{80, 99, 8}, {0, 63, 8}}, 2, "Partitions overlap or are not in ascending order."},
    {"Missing", {{0, 63, 8}}, 2, "Missing parameter: SMP Partition 2 Start"},
};

class SmpOptions : public LmTestEnv, public ::testing::WithParamInterface<SmpOptionCase> {};

TEST_P(SmpOptions, Refused) {
    const SmpOptionCase& c = GetParam();
    SchemeFixture fx(host, X16Layout(64, 4));
    SetSmp(host, c.parts, c.count);
    EXPECT_HOST_ERROR(fx.Build(66), ERR_ALGO_FAIL, c.msg);
    EXPECT_EQ(host.CallCount("BlockEnableSet"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Smp, SmpOptions, ::testing::ValuesIn(kSmpErrors),
                         [](const ::testing::TestParamInfo<SmpOptionCase>& i) { return i.param.name; });

TEST_F(SmpScheme, ZeroLengthAndDeviceEnd) {
    // A partition without data is all reserve; an end at the device's last
    // block passes; one at the device end itself stops the power-up.
    SchemeFixture fx(host, X16Layout(64, 4));
    SetSmp(host, {{0, 63, 0}, {64, 255, 192}});
    fx.Build(66);
    ExpectSelection(host, 64, DataBlocks({{16, 63, 48}}));
    fx.PowerUp({});
    SetSmp(host, {{0, 63, 8}, {64, 256, 8}});
    fx.Build(66);
    EXPECT_HOST_ERROR(fx.PowerUp({}), ERR_ASSERT, "assert failed: endPart<m_dev_blocks");
}

struct SmpMarkCase {
    const char* name;
    SchemeGeometry geo;
    u32 valid, offset, masks;
    std::vector<u16> codes;  // empty: refused
};

class SmpMarks : public LmTestEnv, public ::testing::WithParamInterface<SmpMarkCase> {};

TEST_P(SmpMarks, ArrayFromOptions) {
    const SmpMarkCase& c = GetParam();
    SchemeFixture fx(host, c.geo);
    SetSmp(host, {{0, 255, 64}});
    host.SetOption("Special BB Mark Valid", c.valid);
    host.SetOption("Bad Block Marker Offset", c.offset);
    host.SetOption("Bad Block Mark Masks", c.masks);
    if (c.codes.empty()) {
        EXPECT_THROW(fx.Build(66), HostError);
        ASSERT_FALSE(host.errors.empty());
        EXPECT_EQ(host.errors.back().errClass, (u32)ERR_ALGO_FAIL);
        return;
    }
    fx.Build(66);
    EXPECT_TRUE(fx.scheme()->HasSpecialBBmark());
    EXPECT_EQ(MarkCodes(fx.scheme()->GetSpecialBBmark()), c.codes);
}

const SmpMarkCase kSmpMarks[] = {
    {"x16_high", SchemeGeometries::X16(), 1, 2, 2, Codes(64, {{0, 5}, {2, 5}})},
    {"x16_low", SchemeGeometries::X16(), 1, 9, 1, Codes(64, {{0, 3}, {9, 3}})},
    {"x16_off", SchemeGeometries::X16(), 0, 9, 1, Codes(64, {{0, 1}})},
    {"x8_small", SchemeGeometries::Small8(), 0, 0, 0, Codes(64, {{0, 3}, {5, 3}})},
    {"x16_small_high", {"x16_256+8", 32, 32, 32, 4, 256, 8, 16}, 1, 6, 2,
     Codes(64, {{0, 5}, {5, 5}, {6, 5}})},
    {"x8_small_offset", SchemeGeometries::Small8(), 1, 15, 0, Codes(64, {{0, 3}, {5, 3}, {15, 3}})},
    {"x8_large", SchemeGeometries::Large8(), 1, 62, 0, Codes(64, {{0, 3}, {62, 3}})},
    {"x16_offset_beyond_spare", SchemeGeometries::X16(), 1, 32, 1, {}},
    {"x8_offset_at_end_code", SchemeGeometries::Large8(), 1, 63, 0, {}},
    {"x8_small_offset_beyond_spare", SchemeGeometries::Small8(), 1, 16, 0, {}},
};

INSTANTIATE_TEST_SUITE_P(Smp, SmpMarks, ::testing::ValuesIn(kSmpMarks),
                         [](const ::testing::TestParamInfo<SmpMarkCase>& i) { return i.param.name; });

}  // namespace
