// Plain skip variants under ids of their own: 23, 192 and 251 as the skip
// scheme; 254 with logical block 0 fixed on physical block 0; 209 with only
// block 0 programmed.
#include <gtest/gtest.h>

#include "bbm/BBMgr_Skip.h"
#include "bbm_schemes/skip_partition/BBMgr_SkipVariants.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/support/HostErrorExpect.h"

using namespace PartModel;

namespace {

class PlainVariants : public LmTestEnv {};

TEST_F(PlainVariants, RegisteredWithTheirTexts) {
    ExpectRegistryRow(23, "Thales Navigation Skip", "..\\BBMgr_Thales_Nav_Skip",
                      &BBMgr_Thales_Nav_Skip::Construct);
    ExpectRegistryRow(192, "Skip With Monahans ECC", "..\\BBMgr_Skip_Monahans_ECC",
                      &BBMgr_Skip_Monahans_ECC::Construct);
    ExpectRegistryRow(251, "Skip BCH24-EC", "..\\BBMgr_Skip_BCH24EC", &BBMgr_Skip_BCH24EC::Construct);
    ExpectRegistryRow(254, "Skip with Check image ECC", "..\\BBMgr_Skip_with_Check_image_ECC",
                      &BBMgr_Skip_with_Check_image_ECC::Construct);
    ExpectRegistryRow(209, "Block 0 Only", "..\\BBMgr_Block0Only", &BBMgr_Block0OnlyType::Construct);
    const std::pair<u32, const char*> dtors[] = {
        {254, "BBMgr_Skip_with_Check_image_ECC: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        {209, "BBMgr_Block0OnlyType: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        {23, "BBMgr_Thales_Nav_Skip: dtor\nBadBlockMgr: dtor\n"},
        {192, "BBMgr_Skip_Monahans_ECC: dtor\nBadBlockMgr: dtor\n"},
        {251, "BBMgr_Skip_BCH24EC: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"}};
    for (const auto& c : dtors) {
        SchemeFixture fx(host, SchemeGeometries::X16());
        BadBlockMgr* s = fx.Build(c.first);
        // 23 and 192 are not the skip scheme's class.
        EXPECT_EQ(dynamic_cast<BBMgr_Skip*>(s) == nullptr, c.first == 23 || c.first == 192) << c.first;
        RamlogClear();
        fx.Destroy();
        EXPECT_EQ(RamlogText(), c.second) << c.first;
    }
}

// Schemes 23, 192 and 251 place every block where the skip scheme does,
// deliver the same pages and stop at the device end as it does.
TEST_F(PlainVariants, SameBlocksAndPagesAsTheSkipScheme) {
    const SchemeGeometry g = SchemeGeometries::Small8(24, 24, 4);
    const BadLists lists[] = {
        {},
        {{{0}, {23}, {1, 2, 3, 4}, {5}}},
        {{{20, 3, 11}, {0, 1}, {22, 23}, {6, 7, 8}}},
        // Five on DUT 4: the list keeps "BB: max allowed" + 1 of them.
        {{{}, {}, {}, {2, 4, 6, 8, 10}}},
    };
    for (size_t i = 0; i < sizeof lists / sizeof lists[0]; ++i) {
        SCOPED_TRACE(testing::Message() << "list " << i);
        std::array<std::vector<u32>, MAX_SOCKET_NUM> want;
        std::array<SchemeFixture::Socket, MAX_SOCKET_NUM> wantPages;
        u32 wantCount = 0;
        {
            SchemeFixture ref(host, g);
            ref.Build(1);
            ref.PowerUp(lists[i]);
            wantCount = ref.scheme()->NumBlocksProgGet();
            want = ref.TranslateAll();
            wantPages = ref.ProgramAll();
        }
        for (u32 id : {23u, 192u, 251u}) {
            host.failures.clear();
            SchemeFixture fx(host, g);
            BadBlockMgr* s = fx.Build(id);
            fx.PowerUp(lists[i]);
            EXPECT_EQ(s->NumBlocksProgGet(), wantCount) << id;
            EXPECT_EQ(s->NumBlocksReadGet(), wantCount) << id;
            EXPECT_EQ(fx.TranslateAll(), want) << id;
            const auto pages = fx.ProgramAll();
            for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
                EXPECT_EQ(pages[d].skipped, wantPages[d].skipped) << id;
                ASSERT_EQ(pages[d].pages.size(), wantPages[d].pages.size()) << id;
                for (const auto& pg : wantPages[d].pages)
                    EXPECT_EQ(pages[d].pages.at(pg.first).data, pg.second.data) << id;
            }
        }
    }
    // Blocks 20 .. 23 bad on an inactive DUT 3: logical 20 would land past
    // the device end there, which the translation refuses (the base's walk
    // would pass an inactive DUT silently).
    for (u32 id : {1u, 23u, 192u, 251u}) {
        SchemeFixture fx(host, g);
        BadBlockMgr* s = fx.Build(id);
        fx.PowerUp({{{}, {}, {20, 21, 22, 23}, {}}});
        SetActiveDuts(host, 0xB);
        u32 phys[MAX_SOCKET_NUM];
        s->BlockNumTranslate(19, phys);
        EXPECT_EQ(phys[2], 19u);
        EXPECT_HOST_ERROR(s->BlockNumTranslate(20, phys), ERR_OUT_OF_RANGE, nullptr);
        SetActiveDuts(host, 0xF);
    }
}

TEST_F(PlainVariants, Scheme254KeepsLogicalBlock0OnBlock0) {
    const SchemeGeometry g = SchemeGeometries::X16(200, 40, 80);
    {
        // Block 0 bad on DUT 1: no failure; logical 1 skips it and block 1.
        SchemeFixture fx(host, g);
        BadBlockMgr* s = fx.Build(254);
        EXPECT_TRUE(s->NeedBBMStyleErase());
        EXPECT_FALSE(fx.PowerUp({{{0}, {}, {0, 1, 7}, {3}}}));
        EXPECT_TRUE(host.failures.empty());
        const auto phys = fx.TranslateAll();
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) EXPECT_EQ(phys[d][0], 0u) << d;
        EXPECT_EQ(phys[0][1], 2u);
        EXPECT_EQ(phys[1][1], 1u);
        // Blocks 0 and 1 bad on DUT 3: block 2 stays unused.
        EXPECT_EQ(phys[2][1], 3u);
        EXPECT_EQ(phys[2][5], 8u);
        EXPECT_EQ(phys[2][6], 9u);
        EXPECT_EQ(phys[3][3], 4u);
        // The three-argument form from a start: logical 0 is still block 0.
        u32 out[MAX_SOCKET_NUM];
        static_cast<BBMgr_Skip*>(s)->BlockNumTranslate(0, out, 5);
        EXPECT_EQ(out[2], 0u);
        static_cast<BBMgr_Skip*>(s)->BlockNumTranslate(7, out, 5);
        EXPECT_EQ(out[2], 8u);
    }
    {
        // 81 listed on DUT 1 with "BB: max allowed" 80.
        host.failures.clear();
        SchemeFixture fx(host, g);
        fx.Build(254);
        BadLists bad;
        for (u32 b = 0; b < 81; ++b) bad[0].push_back(2 * b);
        EXPECT_FALSE(fx.PowerUp(bad));
        EXPECT_TRUE(LogHas(host, "To many bad blocks on Skt4, need:82 blocks"));
        EXPECT_EQ(ReadFailMasks(host), std::vector<u8>{0x1});
    }
    {
        // Required-good area 0 .. 9: bad block 0 does not count, block 4 does.
        host.failures.clear();
        host.eventLog.clear();
        host.SetOption("Required good block area: Start block", 0);
        host.SetOption("Required good block area: Number of blocks", 10);
        SchemeFixture fx(host, g);
        fx.Build(254);
        EXPECT_FALSE(fx.PowerUp({{{0}, {0, 4}, {0, 10}, {}}}));
        EXPECT_TRUE(LogHas(host, "Bad block in Required good block area on Skt3"));
        EXPECT_EQ(ReadFailMasks(host), std::vector<u8>{0x2});
    }
}

TEST_F(PlainVariants, Scheme209SelectsOnlyBlock0) {
    for (u32 blocks : {4096u, 32u}) {
        SCOPED_TRACE(blocks);
        host.calls.clear();
        host.commits = 0;
        RamlogClear();
        // The image fills the device.
        SchemeFixture fx(host, SchemeGeometries::X16(blocks, blocks, 4));
        BadBlockMgr* s = fx.Build(209);
        EXPECT_NE(RamlogText().find("BBMgr_Block0OnlyType: construct\n*******StdNand was built at "),
                  std::string::npos);
        EXPECT_EQ(s->NumBlocksProgGet(), blocks);
        EXPECT_EQ(s->NumBlocksReadGet(), blocks);
        EXPECT_EQ(host.CallCount("BlockEnableSet"), blocks);
        EXPECT_EQ(host.commits, 1);
        EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 0));
        u32 enabled = 0;
        for (u32 b = 0; b < blocks; ++b) enabled += host.BlockEnabled(BLK_LIST_PROGRAM, b) ? 1 : 0;
        EXPECT_EQ(enabled, 1u);
        EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, blocks - 1));
        // Erase keeps the host's list.
        EXPECT_TRUE(host.BlockEnabled(BLK_LIST_ERASE, blocks - 1));
        if (blocks != 32) continue;
        // Block 0 lands on each DUT's first good block; the device's last
        // block, whose translation would pass the device end on DUT 3, is
        // not asked for.
        const BadLists bad = {{{}, {1}, {3, 20}, {}}};
        EXPECT_FALSE(fx.PowerUp(bad));
        const auto got = fx.ProgramAll();
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            EXPECT_TRUE(got[d].out_of_range.empty());
            ASSERT_EQ(got[d].pages.size(), 64u) << d;
            for (const auto& pg : got[d].pages) {
                EXPECT_EQ(pg.first.first, 0u);
                EXPECT_EQ(pg.second.logical_block, 0u);
            }
        }
    }
}

}  // namespace
