// Block translation of the base schemes and the base skip service, and the
// block counts they cover.
#include "BbmTestUtil.h"
#include "bbm/BBMgr_Skip.h"

namespace {

class Translate : public BbmTest {};

struct SkipCase {
    const char* name;
    std::vector<u32> bad;  // DUT 1's list, in report order
    u32 start;
    u32 logical;
    u32 expect;  // DUT 1's physical block
};

// The scheme's own three-argument translation and the base service answer
// alike inside the device.
TEST_F(Translate, SkipTable) {
    const SkipCase cases[] = {
        {"no bad blocks", {}, 0, 9, 9},
        {"below the first bad block", {2, 3}, 0, 1, 1},
        {"a run of two pushes two on", {2, 3}, 0, 2, 4},
        {"a run of four", {5, 6, 7, 8}, 0, 5, 9},
        {"just before a run", {5, 6, 7, 8}, 0, 4, 4},
        {"out of report order", {7, 3}, 0, 3, 4},
        {"out of report order, past both", {7, 3}, 0, 6, 8},
        {"bad block reached by the push", {5, 6}, 0, 5, 7},
        {"bad block after a push chain", {4, 6}, 0, 4, 5},
        {"chain: 4 pushes onto 5 pushes onto 6", {4, 5, 6, 9}, 0, 6, 10},
        {"start above the bad blocks", {5, 6}, 6, 5, 5},
        {"start on a bad block", {5, 6}, 6, 6, 7},
        {"start below everything", {5, 6}, 2, 5, 7},
        {"logical below the start", {1, 2}, 10, 3, 3},
        {"bad block 0 with start 0", {0}, 0, 0, 1},
        {"last device block", {10}, 0, 30, 31},
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeFixture fx(host, SchemeGeometries::X16(32, 24, 4));
        auto* s = static_cast<BBMgr_Skip*>(fx.Build(1));
        s->NewDevicesNotify();
        for (u32 b : c.bad) s->ReportBadBlock(0x1, b);
        u32 phys[4] = {0, 0, 0, 0};
        s->BlockNumTranslate(c.logical, phys, c.start);
        EXPECT_EQ(c.expect, phys[0]);
        for (int d = 1; d < 4; ++d) EXPECT_EQ(c.logical, phys[d]);
        EXPECT_EQ(RefSkip(c.bad, c.logical, c.start), phys[0]);
        u32 base[4] = {0, 0, 0, 0};
        s->BlockNumTranslate_Skip(c.logical, base, c.start);
        for (int d = 0; d < 4; ++d) EXPECT_EQ(phys[d], base[d]);
        if (c.start == 0) {
            u32 two[4] = {0, 0, 0, 0};
            s->BlockNumTranslate(c.logical, two);
            for (int d = 0; d < 4; ++d) EXPECT_EQ(phys[d], two[d]);
        }
    }
}

// A derived class that replaces the three-argument form changes the
// two-argument one too.
class ShiftedSkip : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32* physical, u32 start) override {
        BBMgr_Skip::BlockNumTranslate(logical + 1, physical, start);
    }
};

TEST_F(Translate, TwoArgumentFormGoesThroughTheVirtualTable) {
    SchemeFixture fx(host, SchemeGeometries::X16());
    BadBlockMgr::BB_SCHEME_PARAMS p = fx.Params();
    BadBlockMgr* s = BBSchemeFactory<ShiftedSkip>(&p);
    s->Initialize();
    u32 phys[4];
    s->BlockNumTranslate(3, phys);
    EXPECT_EQ(4u, phys[2]);
    s->DeleteObj();
}

TEST_F(Translate, OffTheDeviceEnd) {
    // 32 blocks, limit 4: 28 logical blocks. DUT 2 has four bad blocks, so
    // its logical 27 lands on block 31; DUT 3 has five listed (over the
    // limit) and its logical 27 would need block 32.
    SchemeFixture fx(host, SchemeGeometries::X16(32, 32, 4));
    auto* s = static_cast<BBMgr_Skip*>(fx.Build(1));
    EXPECT_EQ(28u, s->NumBlocksProgGet());
    EXPECT_EQ(28u, s->NumBlocksReadGet());
    s->NewDevicesNotify();
    for (u32 b : {3u, 9u, 10u, 20u}) s->ReportBadBlock(0x2, b);
    for (u32 b : {1u, 2u, 3u, 4u, 5u}) s->ReportBadBlock(0x4, b);
    u32 phys[4] = {0, 0, 0, 0};
    s->BlockNumTranslate(26, phys);
    EXPECT_EQ(30u, phys[1]);
    EXPECT_EQ(31u, phys[2]);
    EXPECT_HOST_ERROR(s->BlockNumTranslate(27, phys), ERR_OUT_OF_RANGE, nullptr);
    // The skip scheme refuses on any DUT; the base service only on an
    // active one and hands an inactive DUT's value back.
    SetActiveDuts(host, 0xB);  // DUT 3 out
    EXPECT_HOST_ERROR(s->BlockNumTranslate(27, phys), ERR_OUT_OF_RANGE, nullptr);
    s->BlockNumTranslate_Skip(27, phys, 0);
    EXPECT_EQ(27u, phys[0]);
    EXPECT_EQ(31u, phys[1]);
    EXPECT_EQ(32u, phys[2]);
    SetActiveDuts(host, 0xF);
    EXPECT_HOST_ERROR(s->BlockNumTranslate_Skip(27, phys, 0), ERR_OUT_OF_RANGE, nullptr);
    // A list entry at the top of the range cannot wrap the result back
    // into the device.
    s->NewDevicesNotify();
    s->ReportBadBlock(0x1, 0xFFFFFFFFu);
    SetActiveDuts(host, 0x0);
    s->BlockNumTranslate_Skip(0xFFFFFFFFu, phys, 0);
    EXPECT_EQ(0xFFFFFFFFu, phys[0]);
    EXPECT_HOST_ERROR(s->BlockNumTranslate(0xFFFFFFFFu, phys), ERR_OUT_OF_RANGE, nullptr);
}

TEST_F(Translate, BlockCounts) {
    struct Case {
        u32 id;
        SchemeGeometry geo;
        u32 prog, read;
    };
    const Case cases[] = {
        {1, SchemeGeometries::X16(4096, 4096, 80), 4016, 4016},
        {1, SchemeGeometries::X16(4096, 100, 80), 100, 100},
        {6, SchemeGeometries::X16(4096, 4096, 80), 4016, 4016},
        {181, SchemeGeometries::Large8(64, 64, 4), 60, 60},
        {0, SchemeGeometries::X16(4096, 5000, 80), 4096, 5000},
        {0, SchemeGeometries::X16(4096, 100, 80), 100, 100},
    };
    for (const Case& c : cases) {
        SchemeFixture fx(host, c.geo);
        BadBlockMgr* s = fx.ConstructOnly(c.id);
        EXPECT_EQ(c.prog, s->NumBlocksProgGet()) << c.id << " " << c.geo.img_blocks;
        EXPECT_EQ(c.read, s->NumBlocksReadGet()) << c.id << " " << c.geo.img_blocks;
    }
}

// Four sockets with different bad blocks (none, inside the image, at the
// device end, the full limit in a run): every logical block of every DUT
// lands on the (logical)-th good block; None keeps every number.
TEST_F(Translate, EveryLogicalBlockOfEveryDut) {
    const BadLists bad = {{{}, {3, 11, 12}, {30, 31}, {5, 6, 7, 8}}};
    for (const SchemeGeometry& geo : SchemeGeometries::All(32, 32, 4)) {
        SCOPED_TRACE(geo.name);
        for (u32 id : {1u, 6u, 278u}) {
            SchemeFixture fx(host, geo);
            fx.Build(id);
            ASSERT_FALSE(fx.PowerUp(bad));
            const auto all = fx.TranslateAll();
            for (int d = 0; d < 4; ++d) {
                ASSERT_EQ(28u, all[d].size());
                for (u32 x = 0; x < all[d].size(); ++x)
                    ASSERT_EQ(RefSkip(bad[d], x), all[d][x]) << "id " << id << " dut " << d + 1 << " logical " << x;
            }
        }
        SchemeFixture fx(host, geo);
        fx.Build(0);
        fx.PowerUp(bad);
        const auto all = fx.TranslateAll();
        for (int d = 0; d < 4; ++d)
            for (u32 x = 0; x < all[d].size(); ++x) ASSERT_EQ(x, all[d][x]);
    }
}

}  // namespace
