// Plain skip variants under ids of their own (23, 192, 251).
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
    const std::pair<u32, const char*> dtors[] = {
        {23, "BBMgr_Thales_Nav_Skip: dtor\nBadBlockMgr: dtor\n"},
        {192, "BBMgr_Skip_Monahans_ECC: dtor\nBadBlockMgr: dtor\n"},
        {251, "BBMgr_Skip_BCH24EC: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"}};
    for (const auto& c : dtors) {
        SchemeFixture fx(host, SchemeGeometries::X16());
        BadBlockMgr* s = fx.Build(c.first);
        // Only 251 is the skip scheme's class.
        EXPECT_EQ(dynamic_cast<BBMgr_Skip*>(s) != nullptr, c.first == 251) << c.first;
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

}  // namespace
