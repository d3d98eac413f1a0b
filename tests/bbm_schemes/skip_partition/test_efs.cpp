// The EFS schemes: "Qualcomm MSM6100 EFS style" (9), "Qualcomm MSM6280 EFS
// style" (56) and "Qualcomm MSM EFS Skip" (43), driven through the scheme
// interface.
#include <gtest/gtest.h>

#include "bbm_schemes/skip_partition/BBMgr_QualcommEFS.h"
#include "bbm_schemes/skip_partition/BBMgr_QualcommSkipEFS.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/support/HostErrorExpect.h"

using namespace PartModel;

namespace {

struct Efs {
    u32 boot, image_fs, device_fs;
};

void SetEfs(SimHost& host, const Efs& e) {
    host.SetOption("EFS: Boot/Code Partition Size", e.boot);
    host.SetOption("EFS: Image Start block", e.image_fs);
    host.SetOption("EFS: Device Start block", e.device_fs);
}

// Independent model of one DUT's map below `blocks`: the boot partition
// skipped from block 0, the padding without blocks (scheme 43: skipping on
// after the boot partition up to the block before the device's file-system
// start), the file-system part skipped from the device's file-system start.
std::vector<u32> EfsMap(u32 id, const Efs& e, u32 blocks, const std::vector<u32>& bad) {
    std::vector<u32> m(blocks, kNone);
    for (u32 k = 0; k < blocks; ++k) {
        if (k < e.boot) {
            m[k] = RefSkip(bad, k);
        } else if (k < e.image_fs) {
            if (id != 43) continue;
            const u32 from = e.boot == 0 ? 0 : RefSkip(bad, e.boot - 1) + 1;
            const u32 p = RefSkip(bad, from + (k - e.boot), from);
            if (p < e.device_fs) m[k] = p;
        } else {
            m[k] = RefSkip(bad, e.device_fs + (k - e.image_fs), e.device_fs);
        }
    }
    return m;
}

class EfsScheme : public LmTestEnv {};

// The defaults: boot 900, image and device file-system start 1023, padding
// 123 blocks, deselected and without blocks.
TEST_F(EfsScheme, Defaults) {
    for (u32 id : {9u, 56u, 43u}) {
        SchemeFixture fx(host, X16Layout(1100, 16));
        auto* s = static_cast<EfsMapScheme<BBMgr_Qualcomm>*>(fx.Build(id));
        EXPECT_EQ(s->m_FSPadding, 123u);
        EXPECT_EQ(s->NumBlocksProgGet(), 1084u);
        for (u32 b = 0; b < 1100; ++b)
            ASSERT_EQ(host.BlockEnabled(BLK_LIST_PROGRAM, b), b < 900 || b >= 1023) << id << " " << b;
        EXPECT_EQ(host.commits, 0);
        EXPECT_FALSE(fx.PowerUp({{{1023}, {}, {5}, {}}}));
        const auto maps = fx.TranslateAll();
        for (u32 d = 0; d < 4; ++d) {
            const std::vector<u32> bad = d == 0 ? std::vector<u32>{1023} : d == 2 ? std::vector<u32>{5}
                                                                                     : std::vector<u32>{};
            EXPECT_EQ(maps[d], EfsMap(id, {900, 1023, 1023}, 1084, bad)) << id << " DUT " << d + 1;
        }
        EXPECT_EQ(maps[0][1023], 1024u);
        EXPECT_EQ(maps[1][1023], 1023u);
        EXPECT_EQ(maps[1][950], id == 43 ? 950u : kNone);
        // Scheme 9 fails the DUT whose file-system start block is bad.
        EXPECT_EQ(ReadFailMasks(host), id == 9 ? std::vector<u8>{0x1} : std::vector<u8>{});
        EXPECT_EQ(LogHas(host, "Device FS Start block is bad on DUT 4."), id == 9);
        host.failures.clear();
        host.eventLog.clear();
    }
}

// Boot 900, image start 905, device start 910: padding 10.
struct CheckCase {
    const char* name;
    u32 id;
    std::vector<u32> bad;  // DUT 1
    const char* text;      // null: passes
};

std::vector<u32> Blocks(u32 first, u32 n) {
    std::vector<u32> v;
    for (u32 i = 0; i < n; ++i) v.push_back(first + i);
    return v;
}

const CheckCase kChecks[] = {
    {"E9_ElevenBelowStart", 9, Blocks(100, 11),
     "There are too many bad blocks before the FS start on the device need:10 blocks of padding on "
     "DUT4 \n"},
    {"E9_ElevenAtOrBelowStart", 9, Blocks(900, 11),
     "Device FS Start block is bad on DUT 4."},
    {"E9_ElevenAboveStart", 9, Blocks(920, 11), nullptr},
    {"E9_TenBelowStart", 9, Blocks(100, 10), nullptr},
    {"E56_ElevenAboveStart", 56, Blocks(920, 11),
     "Reserved block array too small, need:11 blocks on DUT4 \n"},
    {"E56_TenAnywhere", 56, Blocks(905, 10), nullptr},
    {"E43_ElevenBelowStart", 43, Blocks(100, 11),
     "There are too many bad blocks before the FS start on the device need:10 blocks of padding on "
     "DUT4 \n"},
    {"E43_StartBlockBad", 43, {910}, nullptr},
};

class EfsChecks : public LmTestEnv, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(EfsChecks, DutFailsAloneWithItsText) {
    const CheckCase& c = GetParam();
    for (int answer : {1, 0}) {
        SchemeFixture fx(host, X16Layout(1100, 16));
        SetEfs(host, {900, 905, 910});
        fx.Build(c.id);
        host.SetDutFailAnswer(answer);
        host.failures.clear();
        host.eventLog.clear();
        const bool stop = fx.PowerUp({{c.bad, {}, {}, {}}});
        host.SetDutFailAnswer(1);
        EXPECT_EQ(ReadFailMasks(host), c.text ? std::vector<u8>{0x1} : std::vector<u8>{});
        if (c.text) {
            EXPECT_TRUE(LogHas(host, c.text));
        }
        // A failure the host answers with 0 stops the operation and builds
        // no maps.
        EXPECT_EQ(stop, c.text && answer == 0);
        const auto* s = static_cast<EfsMapScheme<BBMgr_Qualcomm>*>(fx.scheme());
        EXPECT_EQ(s->m_block_map[1][0], stop ? kNone : 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Efs, EfsChecks, ::testing::ValuesIn(kChecks),
                         [](const ::testing::TestParamInfo<CheckCase>& i) { return i.param.name; });

// Scheme 43: padding blocks that reach the device's file-system start have
// no block and leave the erase list by number.
TEST_F(EfsScheme, SkipPaddingLeavesTheEraseList) {
    SchemeFixture fx(host, X16Layout(1100, 16));
    fx.Build(43);
    EXPECT_FALSE(fx.PowerUp({{{10, 20, 30}, {}, {}, {}}}));
    const auto maps = fx.TranslateAll();
    for (u32 k = 900; k <= 1019; ++k) ASSERT_EQ(maps[0][k], k + 3) << k;
    for (u32 k = 1020; k <= 1022; ++k) EXPECT_EQ(maps[0][k], kNone) << k;
    EXPECT_EQ(maps[1][1022], 1022u);
    for (u32 b = 0; b < 1100; ++b)
        ASSERT_EQ(host.BlockEnabled(BLK_LIST_ERASE, b), b < 1020 || b > 1022) << b;
    // Scheme 9 keeps the erase list.
    SchemeFixture f9(host, X16Layout(1100, 16));
    for (u32 b = 0; b < 1100; ++b) host.SetBlockEnabled(BLK_LIST_ERASE, b, true);
    f9.Build(9);
    f9.PowerUp({{{10, 20, 30}, {}, {}, {}}});
    for (u32 b = 0; b < 1100; ++b) ASSERT_TRUE(host.BlockEnabled(BLK_LIST_ERASE, b)) << b;
}

// The three options out of order are refused before any map exists.
struct OrderCase {
    const char* name;
    Efs efs;
    const char* msg;
};

const OrderCase kOrders[] = {
    {"DeviceBelowImage", {8, 20, 19}, "Device FS start is less than the Image FS start."},
    {"DeviceHugeImageSmall", {8, 20, 0x80000000u}, "Device FS start is less than the Image FS start."},
    {"BootAboveImage", {21, 20, 30}, "EFS: Boot/Code Partition Size 21 exceeds the EFS: Image Start block 20."},
    {"BootAboveDeviceStart", {40, 20, 30}, "EFS: Boot/Code Partition Size 40 exceeds the EFS: Image Start block 20."},
    {"DeviceAtDeviceEnd", {8, 20, 64}, "EFS: Device Start block 64 lies beyond the device's 64 blocks."},
    {"AllBeyondDevice", {900, 1023, 1023}, "EFS: Device Start block 1023 lies beyond the device's 64 blocks."},
};

class EfsOrders : public LmTestEnv, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(EfsOrders, RefusedAtInitialize) {
    const OrderCase& c = GetParam();
    for (u32 id : {9u, 56u, 43u}) {
        SchemeFixture fx(host, X16Layout(64, 4));
        SetEfs(host, c.efs);
        EXPECT_HOST_ERROR(fx.Build(id), ERR_ALGO_FAIL, c.msg);
        EXPECT_EQ(host.HostMemOutstanding(), 0u);
        EXPECT_EQ(host.CallCount("BlockEnableSet"), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Efs, EfsOrders, ::testing::ValuesIn(kOrders),
                         [](const ::testing::TestParamInfo<OrderCase>& i) { return i.param.name; });

// An image file-system part at block 0 (no boot partition, no padding) is
// a plain skip from the device start block, with no lookup below block 0.
TEST_F(EfsScheme, FileSystemFromImageBlockZero) {
    for (u32 id : {9u, 43u}) {
        SchemeFixture fx(host, X16Layout(64, 4));
        SetEfs(host, {0, 0, 0});
        fx.Build(id);
        EXPECT_FALSE(fx.PowerUp({{{}, {4, 9}, {}, {}}}));
        const auto maps = fx.TranslateAll();
        for (u32 k = 0; k < 60; ++k) EXPECT_EQ(maps[1][k], RefSkip({4, 9}, k)) << k;
    }
}

// A device file-system start above the image's pushes the file-system
// tail past the device end: class 40 on an active DUT, never a wrapped
// block; an inactive DUT has no block there.
TEST_F(EfsScheme, TailBeyondTheDeviceIsClass40) {
    for (u32 id : {9u, 56u, 43u}) {
        SchemeFixture fx(host, X16Layout(64, 4));
        SetEfs(host, {8, 10, 20});
        fx.Build(id);
        EXPECT_FALSE(fx.PowerUp({{{}, {}, {30}, {}}}));
        u32 phys[4];
        fx.scheme()->BlockNumTranslate(52, phys);
        EXPECT_EQ(phys[0], 62u);
        EXPECT_EQ(phys[2], 63u);
        EXPECT_HOST_ERROR(fx.scheme()->BlockNumTranslate(53, phys), ERR_OUT_OF_RANGE, nullptr);
        SetActiveDuts(host, 0x3);
        fx.scheme()->BlockNumTranslate(53, phys);
        EXPECT_EQ(phys[0], 63u);
        EXPECT_EQ(phys[2], kNone);
        fx.scheme()->BlockNumTranslate(9, phys);  // padding: scheme 43 skips on into it
        EXPECT_EQ(phys[0], id == 43 ? 9u : kNone);
        SetActiveDuts(host, 0xF);
    }
}

TEST_F(EfsScheme, RefusedHostMemoryIsClass553) {
    for (u32 id : {9u, 56u, 43u}) {
        for (u64 nth = 1; nth <= 4; ++nth) {
            SchemeFixture fx(host, X16Layout(64, 4));
            SetEfs(host, {8, 10, 20});
            host.FailHostMemAfter(host.CallCount("HostMemAlloc") + nth);
            EXPECT_HOST_ERROR(fx.Build(id), ERR_ALGO_FAIL,
                              "Not Enough Available Memory., NULL == m_block_map\n");
            host.FailHostMemAfter(0);
            EXPECT_EQ(host.HostMemOutstanding(), 0u) << id << " " << nth;
        }
    }
}

}  // namespace
