// Zone skip (21, 54): zones of 1024 blocks, each carrying 1000 logical
// blocks (zone 0 of scheme 21: 1001), bad blocks pushing data only within
// their own zone and DUT.
#include <gtest/gtest.h>

#include "bbm_schemes/skip_partition/BBMgr_ZoneSkip.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/bbm_schemes/skip_partition/SkipVariantModel.h"
#include "tests/support/HostErrorExpect.h"

using namespace PartModel;

namespace {

class ZoneSkipTest : public LmTestEnv {};

// x16 pages with few pages per block; "BB: max allowed" 80.
SchemeGeometry Zones(u32 blocks, u32 img_blocks = 4096) {
    return {"x16_zones", blocks, img_blocks, 2, 80, 1024, 32, 16};
}

TEST_F(ZoneSkipTest, RegisteredWithTheirTexts) {
    ExpectRegistryRow(21, "1000 Logical Block Skip", "..\\BBMgr_1000_Logical_Block_Skip",
                      &BBMgr_1000_Logical_Block_Skip::Construct);
    ExpectRegistryRow(54, "1000 Logical Block Skip 2.0", "..\\BBMgr_1000_Logical_Block_Skip_2",
                      &BBMgr_2_1000_LogBlock_Skip::Construct);
    for (auto c : {std::make_pair(21u, "BBMgr_1000_Logical_Block_Skip: dtor\nBadBlockMgr: dtor\n"),
                   std::make_pair(54u, "BBMgr_2_1000_LogBlock_Skip: dtor\nBadBlockMgr: dtor\n")}) {
        SchemeFixture fx(host, Zones(1024));
        fx.Build(c.first);
        RamlogClear();
        fx.Destroy();
        EXPECT_EQ(RamlogText(), c.second);
    }
}

TEST_F(ZoneSkipTest, CleanDeviceTables) {
    struct Row {
        u32 id, logical, physical;
    };
    const Row rows[] = {
        {21, 0, 0},       {21, 999, 999},   {21, 1000, 1000}, {21, 1001, 1024}, {21, 2000, 2023},
        {21, 2001, 2048}, {21, 3001, 3072}, {21, 4000, 4071}, {54, 0, 0},       {54, 999, 999},
        {54, 1000, 1024}, {54, 1999, 2023}, {54, 2000, 2048}, {54, 3999, 4071},
    };
    for (u32 id : {21u, 54u}) {
        SchemeFixture fx(host, Zones(4096));
        BadBlockMgr* s = fx.Build(id);
        EXPECT_EQ(s->NumBlocksProgGet(), id == 21 ? 4001u : 4000u);
        EXPECT_EQ(s->NumBlocksReadGet(), s->NumBlocksProgGet());
        EXPECT_FALSE(fx.PowerUp({}));
        const auto phys = fx.TranslateAll();
        for (const Row& r : rows) {
            if (r.id != id) continue;
            for (int d = 0; d < MAX_SOCKET_NUM; ++d) EXPECT_EQ(phys[d][r.logical], r.physical) << id << " " << r.logical;
        }
        // Blocks 4072 .. 4095 and each zone's last 24 blocks stay free.
        std::set<u32> used(phys[0].begin(), phys[0].end());
        EXPECT_EQ(used.size(), phys[0].size());
        EXPECT_EQ(*used.rbegin(), 4071u);
        for (u32 z = 0; z < 4; ++z) EXPECT_EQ(used.count(1024 * z + 1000), id == 21 && z == 0 ? 1u : 0u) << z;
    }
    // An image shorter than the room.
    SchemeFixture fx(host, Zones(4096, 1500));
    EXPECT_EQ(fx.Build(21)->NumBlocksProgGet(), 1500u);
}

// Bad blocks in zones 0, 1 and 3 of different DUTs move only their own
// zone's data on their own DUT.
TEST_F(ZoneSkipTest, BadBlocksMoveOnlyTheirZoneAndDut) {
    const BadLists bad = {{{5}, {1024, 1025}, {1000, 2047, 3100, 3101, 3102}, {}}};
    for (u32 id : {21u, 54u}) {
        SCOPED_TRACE(id);
        SchemeFixture fx(host, Zones(4096));
        fx.Build(id);
        EXPECT_FALSE(fx.PowerUp(bad));
        const auto phys = fx.TranslateAll();
        for (int d = 0; d < MAX_SOCKET_NUM; ++d)
            for (u32 l = 0; l < phys[d].size(); ++l)
                ASSERT_EQ(phys[d][l], SkipVariantModel::ZonePhys(id, bad[d], l)) << "DUT " << d + 1 << " logical " << l;
        // The cases named by hand.
        EXPECT_EQ(phys[0][5], 6u);
        EXPECT_EQ(phys[1][5], 5u);
        EXPECT_EQ(phys[0][id == 21 ? 1000 : 999], id == 21 ? 1001u : 1000u);
        if (id == 21) {
            EXPECT_EQ(phys[0][1001], 1024u);
        } else {
            EXPECT_EQ(phys[1][1000], 1026u);
            EXPECT_EQ(phys[0][1000], 1024u);
        }
    }
}

// Scheme 21 fails a DUT with more than 22 bad blocks in a zone, scheme 54
// one with more than the zone's 24 spare blocks; the DUT's other zones are
// not counted and the other DUTs are still checked.
TEST_F(ZoneSkipTest, TooManyBadBlocksInAZoneFailTheDut) {
    auto run = [&](u32 id, u32 n_dut3, u32 n_dut1) {
        host.failures.clear();
        host.eventLog.clear();
        BadLists bad;
        for (u32 i = 0; i < n_dut3; ++i) bad[2].push_back(2048 + 40 * i);
        for (u32 i = 0; i < n_dut1; ++i) bad[0].push_back(3 * i + 1);
        SchemeFixture fx(host, Zones(4096));
        fx.Build(id);
        EXPECT_FALSE(fx.PowerUp(bad));
        return ReadFailMasks(host);
    };
    using V = std::vector<u8>;
    EXPECT_EQ(run(21, 22, 22), V{});
    EXPECT_EQ(run(21, 23, 0), V{0x4});
    EXPECT_TRUE(LogHas(host, "Too many bad blocks in DUT3 (Zone 2: 23 blks)"));
    EXPECT_EQ(run(21, 23, 23), (V{0x1, 0x4}));
    EXPECT_TRUE(LogHas(host, "Too many bad blocks in DUT1 (Zone 0: 23 blks)"));
    EXPECT_EQ(run(54, 24, 24), V{});
    EXPECT_EQ(run(54, 25, 0), V{0x4});
    EXPECT_TRUE(LogHas(host, "Too many bad blocks in DUT3 (Zone 2: 25 blks)"));

    // With 24 in zone 2, scheme 54's zone still holds its 1000 blocks apart.
    BadLists bad;
    for (u32 i = 0; i < 24; ++i) bad[1].push_back(2048 + i);
    SchemeFixture fx(host, Zones(4096));
    fx.Build(54);
    EXPECT_FALSE(fx.PowerUp(bad));
    const auto phys = fx.TranslateAll();
    EXPECT_EQ(phys[1][2999], 3071u);
    EXPECT_EQ(phys[1][3000], 3072u);
}

TEST_F(ZoneSkipTest, DeviceWithoutAWholeZoneIsRefused) {
    for (u32 id : {21u, 54u}) {
        SchemeFixture fx(host, Zones(1023, 16));
        EXPECT_HOST_ERROR(fx.Build(id), ERR_ALGO_FAIL,
                          "Device does not contain the correct number of blocks for this method");
    }
}

// 2100 blocks: two whole zones; the partial zone is not checked, and a block
// pushed past the device end is class 40.
TEST_F(ZoneSkipTest, PartialLastZone) {
    for (u32 id : {21u, 54u}) {
        SCOPED_TRACE(id);
        SchemeFixture fx(host, Zones(2100));
        BadBlockMgr* s = fx.Build(id);
        const u32 count = id == 21 ? 2100 - 47 : 2100 - 48;
        EXPECT_EQ(s->NumBlocksProgGet(), count);
        BadLists bad;
        for (u32 b = 2070; b < 2100; ++b) bad[3].push_back(b);
        EXPECT_FALSE(fx.PowerUp(bad));
        EXPECT_TRUE(host.failures.empty());
        u32 phys[MAX_SOCKET_NUM];
        s->BlockNumTranslate(count - 31, phys);
        EXPECT_EQ(phys[3], 2069u);
        SetActiveDuts(host, 0x7);
        EXPECT_HOST_ERROR(s->BlockNumTranslate(count - 30, phys), ERR_OUT_OF_RANGE, nullptr);
        SetActiveDuts(host, 0xF);
    }
}

TEST_F(ZoneSkipTest, MarkerOffsetOptionOfScheme21) {
    host.SetOption("Bad Block Marker Offset", 1);
    SchemeGeometry g = Zones(1024);
    g.page_size = 2048;
    {
        SchemeFixture fx(host, g);
        EXPECT_EQ(fx.Build(21)->GetBadBlockMarkOffset(), 53u);
    }
    {
        SchemeFixture fx(host, g);
        EXPECT_EQ(fx.Build(54)->GetBadBlockMarkOffset(), 0u);
    }
    SchemeFixture fx(host, Zones(1024));
    EXPECT_HOST_ERROR(fx.Build(21), ERR_ALGO_FAIL, "Invalid setting for \"BB Marker Offset\"");
}

}  // namespace
