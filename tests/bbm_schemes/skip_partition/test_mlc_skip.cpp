// Skip schemes that leave image pages unprogrammed: fixed pages of the first
// image block (98, 138, 176, 186) and blank pages while programming (139).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "bbm/BBMgr_Skip.h"
#include "bbm_schemes/skip_partition/BBMgr_Skip_MLC.h"
#include "platform/heap.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/support/HostErrorExpect.h"

using namespace PartModel;

namespace {

class MlcSkip : public LmTestEnv {
protected:
    void TearDown() override {
        HeapRefuseFrom(0);
        LmTestEnv::TearDown();
    }
};

// 8-bit 2048 + 64 pages, 128 or 64 pages per block, a short image.
SchemeGeometry Mlc8(u32 pages_per_block) {
    return {"x8_mlc_" + std::to_string(pages_per_block), 16, 3, pages_per_block, 4, 2048, 64, 8};
}

// Bad physical block 0 on DUT 2 moves the first image block to block 1
// there, with the same pages left out.
const BadLists kBad = {{{}, {0}, {4}, {1, 2}}};

bool SamePage(const SchemeFixture& fx, const SchemeFixture::Page& got, u32 b, u32 p) {
    return got.data == fx.ImagePage(b, p);
}

TEST_F(MlcSkip, FixedPagesOfTheFirstImageBlockStayErased) {
    struct Row {
        u32 id;
        u32 pages_per_block;
        u32 page;
        bool left_out;
    };
    const Row rows[] = {
        {98, 128, 0, false},  {98, 128, 1, false},  {98, 128, 2, true},    {98, 128, 5, true},
        {98, 128, 6, false},  {98, 128, 125, false}, {98, 128, 126, true}, {98, 128, 127, true},
        {98, 64, 2, true},    {98, 64, 5, true},     {98, 64, 6, false},   {98, 64, 63, false},
        {138, 128, 3, false}, {138, 128, 4, true},   {138, 128, 9, true},  {138, 128, 10, false},
        {138, 128, 125, false}, {138, 128, 126, true}, {138, 128, 127, true},
        {138, 64, 3, false},  {138, 64, 4, true},    {138, 64, 9, true},   {138, 64, 10, false},
        {138, 64, 63, false},
        {176, 128, 4, true},  {176, 128, 10, false}, {176, 128, 127, true}, {176, 64, 9, true},
        {186, 128, 4, true},  {186, 128, 10, false}, {186, 128, 127, true}, {186, 64, 9, true},
    };
    // Pages left out of block 0 in all, by (scheme, pages per block).
    const std::map<std::pair<u32, u32>, size_t> leftOutCount = {
        {{98, 128}, 6}, {{98, 64}, 4}, {{138, 128}, 8}, {{138, 64}, 6},
        {{176, 128}, 8}, {{176, 64}, 6}, {{186, 128}, 8}, {{186, 64}, 6}};

    for (const auto& group : leftOutCount) {
        const u32 id = group.first.first, ppb = group.first.second;
        SCOPED_TRACE(testing::Message() << "scheme " << id << ", " << ppb << " pages per block");
        SchemeFixture fx(host, Mlc8(ppb));
        BadBlockMgr* s = fx.Build(id);
        EXPECT_EQ(s->NumBlocksProgGet(), 3u);
        EXPECT_FALSE(fx.PowerUp(kBad));
        for (int op : {3, 10}) {
            host.SetCurrentOp(op);
            const auto got = fx.ProgramAll();
            for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
                const std::string what = "op " + std::to_string(op) + " DUT " + std::to_string(d + 1);
                // Only block 0 loses pages; every other page is the image's.
                EXPECT_EQ(got[d].skipped.size(), group.second) << what;
                for (const auto& sk : got[d].skipped) EXPECT_EQ(sk.first, 0u) << what;
                EXPECT_EQ(got[d].pages.size(), 3 * ppb - group.second) << what;
                for (const Row& r : rows) {
                    if (r.id != id || r.pages_per_block != ppb) continue;
                    for (u32 b : {0u, 1u}) {
                        auto it = got[d].pages.find({RefSkip(kBad[d], b), r.page});
                        const bool out = b == 0 && r.left_out;
                        ASSERT_EQ(it == got[d].pages.end(), out)
                            << what << " block " << b << " page " << r.page;
                        if (!out) {
                            EXPECT_TRUE(SamePage(fx, it->second, b, r.page)) << what;
                        }
                    }
                }
            }
        }
        // Reading delivers the pages that programming leaves out.
        ImagePageInfo slice = fx.WholeSlice();
        u8* page = nullptr;
        s->PageDataGetRead(0, 4, page, slice);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(std::equal(page, page + fx.geometry().PageBytes(), fx.ImagePage(0, 4).begin()));
    }
}

TEST_F(MlcSkip, SchemesAreRegisteredWithTheirTextsAndPlaceAsTheSkipScheme) {
    ExpectRegistryRow(98, "Skip Bad Blocks for MLC", "..\\BBMgr_Skip_MLC", &BBMgr_Skip_MLC::Construct);
    ExpectRegistryRow(138, "Skip bad blocks MLC2", "..\\BBMgr_Skip_MLC2", &BBMgr_Skip_MLC2::Construct);
    ExpectRegistryRow(176, "Skip bad blocks MLC4", "..\\BBMgr_Skip_MLC4", &BBMgr_Skip_MLC4::Construct);
    ExpectRegistryRow(186, "Skip bad blocks MLC5", "..\\BBMgr_Skip_MLC5", &BBMgr_Skip_MLC5::Construct);
    ExpectRegistryRow(139, "Skip bad blocks MLC3", "..\\BBMgr_Skip_MLC3", &BBMgr_Skip_MLC3::Construct);
    const std::pair<u32, const char*> dtors[] = {
        {98, "BBMgr_Skip_MLC: dtor\n"},   {138, "BBMgr_Skip_MLC2: dtor\n"},
        {176, "BBMgr_Skip_MLC4: dtor\n"}, {186, "BBMgr_Skip_MLC5: dtor\n"},
        {139, "BBMgr_Skip_MLC3: dtor\n"}};
    for (const auto& c : dtors) {
        SCOPED_TRACE(c.first);
        SchemeFixture fx(host, SchemeGeometries::X16(40, 40, 4));
        BadBlockMgr* s = fx.Build(c.first);
        // Not the skip scheme's class, with its skip core.
        EXPECT_EQ(dynamic_cast<BBMgr_Skip*>(s), nullptr);
        ASSERT_NE(dynamic_cast<SkipCore*>(s), nullptr);
        EXPECT_EQ(s->NumBlocksProgGet(), 36u);
        EXPECT_EQ(s->NumBlocksReadGet(), 36u);
        const BadLists bad = {{{3, 0}, {}, {39}, {1, 2, 5, 6}}};
        EXPECT_FALSE(fx.PowerUp(bad));
        const auto phys = fx.TranslateAll();
        for (int d = 0; d < MAX_SOCKET_NUM; ++d)
            for (u32 l = 0; l < 36; ++l) ASSERT_EQ(phys[d][l], RefSkip(bad[d], l)) << d << " " << l;
        // The three-argument form from a start block: bad blocks below it
        // do not count.
        u32 out[MAX_SOCKET_NUM];
        static_cast<SkipCore*>(s)->BlockNumTranslate(5, out, 4);
        EXPECT_EQ(out[0], 5u);
        EXPECT_EQ(out[3], 7u);
        RamlogClear();
        fx.Destroy();
        EXPECT_EQ(RamlogText(), std::string(c.second) + "BadBlockMgr: dtor\n");
    }
}

// An image with blank pages among written ones; 139 leaves out the blank
// ones while the host programs, and only then.
TEST_F(MlcSkip, BlankPagesAreLeftOutOnlyWhileProgramming) {
    for (const SchemeGeometry& g : {SchemeGeometries::X16(16, 3, 4), SchemeGeometries::Small8(16, 3, 4)}) {
        SCOPED_TRACE(g.name);
        SchemeFixture fx(host, g);
        const u32 pb = g.PageBytes();
        std::vector<u8>& img = fx.MutableImage();
        auto pageAt = [&](u32 b, u32 p) { return img.begin() + (long)((b * g.pages_per_block + p) * pb); };
        auto blank = [&](u32 b, u32 p) { std::fill(pageAt(b, p), pageAt(b, p) + pb, 0xFF); };
        blank(0, 1);
        blank(2, g.pages_per_block - 1);
        // Written pages that are almost blank: the last spare byte, the first
        // main byte, the last main byte.
        blank(1, 3);
        *(pageAt(1, 3) + pb - 1) = 0xFE;
        blank(1, 4);
        *pageAt(1, 4) = 0x7F;
        blank(0, 5);
        *(pageAt(0, 5) + g.MainBytes() - 1) = 0x00;

        fx.Build(139);
        const BadLists bad = {{{0}, {}, {2}, {1, 3}}};
        EXPECT_FALSE(fx.PowerUp(bad));
        host.SetCurrentOp(HOST_OP_PROGRAM);
        RamlogClear();
        const auto got = fx.ProgramAll();
        const std::vector<std::pair<u32, u32>> blanks = {{0, 1}, {2, g.pages_per_block - 1}};
        const std::string line1 = "Page Skip on Blk = 0, Page = 1\n";
        const std::string line2 = "Page Skip on Blk = 2, Page = " + std::to_string(g.pages_per_block - 1) + "\n";
        EXPECT_EQ(RamlogText(), line1 + line2);
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            const std::string what = "DUT " + std::to_string(d + 1);
            EXPECT_EQ(got[d].skipped, blanks) << what;
            EXPECT_EQ(got[d].pages.size(), 3 * g.pages_per_block - 2) << what;
            for (u32 b = 0; b < 3; ++b)
                for (u32 p = 0; p < g.pages_per_block; ++p) {
                    if (std::count(blanks.begin(), blanks.end(), std::make_pair(b, p))) continue;
                    auto it = got[d].pages.find({RefSkip(bad[d], b), p});
                    ASSERT_NE(it, got[d].pages.end()) << what << " block " << b << " page " << p;
                    EXPECT_TRUE(std::equal(it->second.data.begin(), it->second.data.end(), pageAt(b, p)))
                        << what << " block " << b << " page " << p;
                }
        }
        // Verify and read deliver the blank pages with their data.
        for (int op : {10, 13}) {
            host.SetCurrentOp(op);
            RamlogClear();
            const auto again = fx.ProgramAll();
            EXPECT_EQ(RamlogText(), "");
            for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
                EXPECT_TRUE(again[d].skipped.empty()) << "op " << op;
                auto it = again[d].pages.find({RefSkip(bad[d], 0), 1});
                ASSERT_NE(it, again[d].pages.end());
                EXPECT_EQ(it->second.data, std::vector<u8>(pb, 0xFF));
            }
        }
        host.SetCurrentOp(HOST_OP_PROGRAM);
        ImagePageInfo slice = fx.WholeSlice();
        u8* page = nullptr;
        fx.scheme()->PageDataGetRead(0, 1, page, slice);
        EXPECT_EQ(page, &*pageAt(0, 1));
    }
}

TEST_F(MlcSkip, RefusedBlankPageIsClass553) {
    SchemeFixture fx(host, SchemeGeometries::X16());
    const int pool = theLM_Phapi.AlignedBufCount();
    HeapRefuseFrom(1);
    EXPECT_HOST_ERROR_CHECKED_(fx.ConstructOnly(139), ERR_ALGO_FAIL, {
        EXPECT_EQ(e_.msg, "No enough memory for m_ff_page");
        EXPECT_EQ(e_.file, "..\\BBMgr_Skip_MLC3");
    });
    EXPECT_EQ(pool, theLM_Phapi.AlignedBufCount());
}

}  // namespace
