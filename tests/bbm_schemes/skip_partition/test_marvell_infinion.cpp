// "Marvell File System" (105) and "Infinion Multiple Partitions style"
// (136): the QMP gap walk (105 without the device-end step and without
// commits), the per-partition skip and fixed mark arrays.
#include <gtest/gtest.h>

#include "bbm_schemes/skip_partition/BBMgr_InfinionMPF.h"
#include "bbm_schemes/skip_partition/BBMgr_Marvell.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/support/HostErrorExpect.h"

using namespace PartModel;

namespace {

// The 48 options of the family, the given partitions first.
void SetFamily(SimHost& host, const std::string& family, const std::vector<Part>& parts) {
    for (u32 n = 1; n <= 16; ++n) {
        const std::string base = family + " Partition " + std::to_string(n) + " ";
        const bool used = n <= parts.size();
        host.SetOption(base + "Start", used ? parts[n - 1].start : kNone);
        host.SetOption(base + "End", used ? parts[n - 1].end : kNone);
        host.SetOption(base + "Length", used ? parts[n - 1].len : kNone);
    }
}
const char* FamilyOf(u32 id) { return id == 105 ? "QMP" : "IMP"; }

class MarvellInfinion : public LmTestEnv {};

// One partition 0 .. 99 with 90 data blocks: blocks 90 on deselected, two
// bad blocks move the partition's blocks on by two, eleven are a shortage.
TEST_F(MarvellInfinion, OnePartitionSelectionAndMaps) {
    for (u32 id : {105u, 136u}) {
        SchemeFixture fx(host, X16Layout(128, 12));
        SetFamily(host, FamilyOf(id), {{0, 99, 90}});
        host.commits = 0;
        fx.Build(id);
        ExpectSelection(host, 128, DataBlocks({{0, 99, 90}}));
        EXPECT_EQ(host.commits, id == 136 ? 16 : 0);
        const BadLists bad = {{{5, 6}, {}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}};
        EXPECT_FALSE(fx.PowerUp(bad));
        const auto maps = fx.TranslateAll();
        for (int d = 0; d < MAX_SOCKET_NUM; ++d)
            EXPECT_EQ(maps[d], Map(128, {{0, 99, 90}}, bad[d])) << id << " DUT " << d + 1;
        EXPECT_EQ(maps[0][5], 7u);
        EXPECT_EQ(maps[0][89], 91u);
        EXPECT_EQ(ReadFailMasks(host), std::vector<u8>{0x8});
        EXPECT_TRUE(LogHas(host, "Not enough blocks in partition 0 on DUT1 \n"));
        host.failures.clear();
        host.eventLog.clear();
    }
}

// All sixteen partitions used, the last data range ending before the
// device end: 105 leaves the blocks after it selected, 136 deselects them.
TEST_F(MarvellInfinion, DeviceEndAfterTheLastPartition) {
    std::vector<Part> parts;
    for (u32 j = 0; j < 16; ++j) parts.push_back({4 * j, 4 * j + 3, 2});
    for (u32 id : {105u, 136u}) {
        SchemeFixture fx(host, X16Layout(64, 4));
        SetFamily(host, FamilyOf(id), parts);
        fx.Build(id);
        std::set<u32> want = DataBlocks(parts);
        if (id == 105) want.insert({62, 63});
        ExpectSelection(host, 64, want);
        const u32* gaps = id == 105 ? static_cast<BBMgr_Marvell*>(fx.scheme())->m_part_gap
                                    : static_cast<BBMgr_InfinionMPF*>(fx.scheme())->m_part_gap;
        EXPECT_EQ(gaps[15], 2u);
    }
}

// Partition forms whose gap arithmetic would wrap are refused; the texts
// of the option family name the scheme's options.
TEST_F(MarvellInfinion, RefusedOptions) {
    for (u32 id : {105u, 136u}) {
        SchemeFixture fx(host, X16Layout(64, 4));
        SetFamily(host, FamilyOf(id), {{30, 40, 5}, {0, 15, 10}});
        EXPECT_HOST_ERROR(fx.Build(id), ERR_ALGO_FAIL, "Partitions overlap or are not in ascending order.");
        SetFamily(host, FamilyOf(id), {{0, 65, 10}});
        EXPECT_HOST_ERROR(fx.Build(id), ERR_ALGO_FAIL, "Partition End Address exceeds device size.");
        SetFamily(host, FamilyOf(id), {{60, 63, 5}});
        EXPECT_HOST_ERROR(fx.Build(id), ERR_ALGO_FAIL, "Partition Length is invalid value.");
        SetFamily(host, FamilyOf(id), {{0, 15, 10}});
        host.ClearOption(std::string(FamilyOf(id)) + " Partition 16 End");
        const std::string missing = std::string("Missing parameter: ") + FamilyOf(id) + " Partition 16 End";
        EXPECT_HOST_ERROR(fx.Build(id), ERR_ALGO_FAIL, missing.c_str());
        EXPECT_EQ(host.HostMemOutstanding(), 0u);
    }
}

struct MarkCase {
    const char* name;
    u32 id;
    SchemeGeometry geo;
    bool has;
    std::vector<u16> codes;
};

const MarkCase kMarks[] = {
    {"m105_x16", 105, SchemeGeometries::X16(), true, {1, 0, 0, 0, 0, 1, 15}},
    {"m105_x8_small", 105, SchemeGeometries::Small8(), true, {3, 0, 0, 0, 0, 3, 15}},
    {"i136_x8_large", 136, SchemeGeometries::Large8(), true, Codes(55, {{0, 3}, {52, 3}, {53, 3}})},
    {"i136_x8_small", 136, SchemeGeometries::Small8(), false, Codes(55, {{0, 3}, {52, 3}, {53, 3}})},
    {"i136_x16", 136, SchemeGeometries::X16(), true, Codes(29, {{0, 1}, {26, 1}, {27, 1}})},
    {"i136_x16_small", 136, {"x16_256+8", 32, 32, 32, 4, 256, 8, 16}, false,
     Codes(29, {{0, 1}, {26, 1}, {27, 1}})},
};

class MarvellInfinionMarks : public LmTestEnv, public ::testing::WithParamInterface<MarkCase> {};

// No option changes the arrays.
TEST_P(MarvellInfinionMarks, FixedArray) {
    const MarkCase& c = GetParam();
    SchemeFixture fx(host, c.geo);
    SetFamily(host, FamilyOf(c.id), {{0, 15, 8}});
    host.SetOption("Special BB Mark Valid", 1);
    host.SetOption("Bad Block Marker Offset", 3);
    host.SetOption("BB Mark position", 7);
    fx.Build(c.id);
    EXPECT_EQ(fx.scheme()->HasSpecialBBmark(), c.has);
    EXPECT_EQ(MarkCodes(fx.scheme()->GetSpecialBBmark(), 64), c.codes);
}

INSTANTIATE_TEST_SUITE_P(Arrays, MarvellInfinionMarks, ::testing::ValuesIn(kMarks),
                         [](const ::testing::TestParamInfo<MarkCase>& i) { return i.param.name; });

}  // namespace
