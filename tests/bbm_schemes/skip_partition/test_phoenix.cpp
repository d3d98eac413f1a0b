// The boot and file-system partition scheme (203): logical blocks 0 .. 3 in
// blocks 0 .. 7, logical 4 on packed into the file system from block 8,
// bad blocks skipped in each partition separately.
#include <gtest/gtest.h>

#include "bbm_schemes/skip_partition/BBMgr_PhoenixSkipType.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/support/HostErrorExpect.h"

using namespace PartModel;

namespace {

// Where one DUT's logical block goes: the boot blocks counted from block 0,
// file-system block L - 4 counted from block 8.
u32 PhoenixPlace(const std::vector<u32>& bad, u32 logical) {
    return logical < 4 ? RefSkip(bad, logical, 0) : RefSkip(bad, 8 + (logical - 4), 8);
}

std::set<u32> Selected(u32 length) {
    std::set<u32> s;
    for (u32 k = 0; k < length + 4; ++k) s.insert(k);
    return s;
}

class PhoenixScheme : public LmTestEnv {};

TEST_F(PhoenixScheme, FourSocketsBootAndFileSystem) {
    // 64 blocks, limit 8: file system 56 blocks, 48 of data by default, a
    // spare room of 8 tolerated.
    // DUT 3: five bad blocks in the boot partition (its logical 3 lands on
    // block 8 with logical 4); DUT 4: the eight the file system tolerates.
    const BadLists bad = {{{}, {2, 8}, {1, 3, 5, 6, 7, 9}, {10, 20, 30, 40, 50, 51, 52, 53}}};
    for (const SchemeGeometry& g : {X16Layout(64, 8), Large8Layout(64, 8)}) {
        host.eventLog.clear();
        host.failures.clear();
        SchemeFixture fx(host, g);
        fx.Build(203);
        auto* s = static_cast<BBMgr_PhoenixSkipType*>(fx.scheme());
        EXPECT_EQ(s->m_part_len[1], 48u);
        EXPECT_EQ(s->m_part_allowed_bad[1], 8u);
        ExpectSelection(host, 64, Selected(48));
        EXPECT_EQ(LogHas(host, "Warning: Mixed style for 16bit device has not been implemented yet. Only "
                               "support remapping function under 16bit mode.\n"),
                  g.data_width == 16);

        EXPECT_FALSE(fx.PowerUp(bad));
        const auto sockets = fx.ProgramAll();
        const auto maps = fx.TranslateAll();
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            std::vector<u32> model(64, kNone);
            for (u32 k = 0; k < 52; ++k) model[k] = PhoenixPlace(bad[d], k);
            ExpectPlacement(fx, sockets[d], model, Selected(48), g.name + " DUT " + std::to_string(d + 1));
            for (u32 k = 0; k < 52; ++k) EXPECT_EQ(maps[d][k], model[k]) << "DUT " << d + 1 << " logical " << k;
        }
        EXPECT_TRUE(LogHas(host, "Not enough blocks in partition 0 on skt 2 \n"));
        EXPECT_EQ(ReadFailMasks(host), std::vector<u8>{0x4});
    }
}

struct PhoenixCase {
    const char* name;
    u32 length;                       // kNone: option absent
    BadLists bad;
    std::vector<std::array<u32, 3>> places;  // DUT, logical, physical
    u32 tolerance;
    std::vector<u8> failed;           // DUT masks
};

// 4096 blocks, limit 80.
const PhoenixCase kPhoenix[] = {
    {"Defaults", kNone, {}, {{0, 0, 0}, {0, 4, 8}, {0, 4011, 4015}}, 80, {}},
    {"BootBadBlock", kNone, {{{2}, {}, {}, {}}}, {{0, 2, 3}, {0, 3, 4}, {0, 4, 8}, {1, 2, 2}}, 80, {}},
    {"FileSystemBadBlock", kNone, {{{}, {8}, {}, {}}}, {{1, 3, 3}, {1, 4, 9}, {0, 4, 8}}, 80, {}},
    {"SmallRoomTolerance", 4080, {{{}, {8, 9, 10, 11, 12, 13, 14, 15}, {}, {100, 101, 102, 103, 104, 105, 106, 107, 108}}},
     {{1, 4, 16}, {3, 95, 99}, {3, 96, 109}}, 8, {0x8}},
};

class PhoenixCases : public LmTestEnv, public ::testing::WithParamInterface<PhoenixCase> {};

TEST_P(PhoenixCases, Placement) {
    const PhoenixCase& c = GetParam();
    SchemeFixture fx(host, SchemeGeometries::X16(4096, 4096, 80));
    if (c.length != kNone) host.SetOption("Phoenix FileSystem Partition Length", c.length);
    fx.Build(203);
    const u32 length = c.length == kNone ? 4008 : c.length;
    auto* s = static_cast<BBMgr_PhoenixSkipType*>(fx.scheme());
    EXPECT_EQ(s->m_part_len[1], length);
    EXPECT_EQ(s->m_part_allowed_bad[1], c.tolerance);
    EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, length + 3));
    EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, length + 4));
    EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 4095));
    fx.PowerUp(c.bad);
    for (const auto& pl : c.places) {
        u32 phys[4];
        s->BlockNumTranslate(pl[1], phys);
        EXPECT_EQ(phys[pl[0]], pl[2]) << "DUT " << pl[0] + 1 << " logical " << pl[1];
    }
    EXPECT_EQ(ReadFailMasks(host), c.failed);
    if (!c.failed.empty()) {
        EXPECT_TRUE(LogHas(host, "Not enough blocks in partition 1 on skt 1 \n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Phoenix, PhoenixCases, ::testing::ValuesIn(kPhoenix),
                         [](const ::testing::TestParamInfo<PhoenixCase>& i) { return i.param.name; });

TEST_F(PhoenixScheme, FileSystemLongerThanTheDeviceIsRefused) {
    SchemeFixture fx(host, X16Layout(64, 8));
    host.SetOption("Phoenix FileSystem Partition Length", 56);
    fx.Build(203);  // exactly the blocks after the boot partition
    host.SetOption("Phoenix FileSystem Partition Length", 57);
    EXPECT_HOST_ERROR(fx.Build(203), ERR_ALGO_FAIL,
                      "'Phoenix FileSystem Partition Length' 57 exceeds the 56 blocks after the boot partition.");
    host.SetOption("Phoenix FileSystem Partition Length", 0xFFFFFFFCu);  // length + 4 would wrap
    EXPECT_THROW(fx.Build(203), HostError);
    EXPECT_EQ(host.errors.back().errClass, (u32)ERR_ALGO_FAIL);
}

}  // namespace
