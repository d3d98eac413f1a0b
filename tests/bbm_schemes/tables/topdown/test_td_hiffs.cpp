// Scheme 214 "MTK_MTD_MP" through the scheme interface: the reserved-area
// maps of every socket read back with the format's reader (magic, sequence,
// slots, zeros, checksums), the top-down replacements against a model, the
// program list that keeps the reserve out of the image, the limit of the
// map's 120 slots and the sockets failed for their own bad blocks.
#include <map>

#include "bbm_schemes/common/HiffsMap.h"
#include "bbm_schemes/tables/BBMgr_TD_HIFFS.h"
#include "tests/bbm_schemes/tables/topdown/TopDownTestUtil.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/HostLog.h"
#include "tests/support/LmTestEnv.h"

using namespace topdown_test;

namespace {

const u32 kFree = 0x00FFFFFF, kMap = 0x00FFFFFC, kBad = 0x00FFFFF9, kPast = 0xFFFFFFFF;

class TdHiffs : public LmTestEnv {};

}  // namespace

TEST_F(TdHiffs, Registered) {
    ExpectRegistryRow(214, "MTK_MTD_MP", "..\\BBMgr_TD_HIFFS", &BBMgr_TD_HIFFS::Construct);
}

TEST(HiffsMapPage, ChecksumAndLayout) {
    std::vector<u32> entries = {kMap, kMap, 100, kBad};
    Bytes page(512, 0xAA);
    HiffsMap::WritePage(page.data(), 7, 3, entries.data(), (u32)entries.size());
    const HiffsPage h = DecodeHiffs(page);
    EXPECT_TRUE(h.magic);
    EXPECT_EQ(7u, h.sequence);
    EXPECT_EQ(3u, h.page);
    EXPECT_EQ(kMap, h.slots[0]);
    EXPECT_EQ(100u, h.slots[2]);
    EXPECT_EQ(kBad, h.slots[3]);
    EXPECT_EQ(kPast, h.slots[4]);
    EXPECT_EQ(kPast, h.slots[119]);
    EXPECT_TRUE(h.zeros);
    EXPECT_TRUE(h.sumHolds);
    // Magic 0x5DB3C70E + 7 + 3 + 2 x FC + 64 + F9 + 116 x FFFFFFFF (as -116), modulo 2^32.
    EXPECT_EQ(0x5DB3C70Eu + 7u + 3u + 2u * 0x00FFFFFCu + 100u + 0x00FFFFF9u - 116u, HiffsMap::Checksum(page.data()));
}

// 4096 blocks, 80 listed at most, an image over the whole device: the map
// logical blocks 4015 and 4014, the reserve from 4014.
TEST_F(TdHiffs, WorkedMapsOnTheWholeDevice) {
    struct Case {
        const char* name;
        std::vector<u32> bad;
        u32 map1, map2;                                // first and second map block
        std::vector<std::pair<u32, u32>> slots;        // slot -> value besides the free ones
        std::vector<std::pair<u32, u32>> moves;        // logical -> physical
    };
    const std::vector<Case> cases = {
        {"no bad block", {}, 4015, 4014, {{0, kMap}, {1, kMap}}, {{100, 100}, {4013, 4013}}},
        {"block 100", {100}, 4015, 4014, {{0, kMap}, {1, kMap}, {81, 100}}, {{100, 4095}, {101, 101}}},
        {"block 4014", {4014}, 4016, 4015, {{0, kBad}, {1, kMap}, {2, kMap}}, {{4013, 4013}}},
        {"blocks 100 and 4014", {100, 4014}, 4016, 4015, {{0, kBad}, {1, kMap}, {2, kMap}, {81, 100}},
         {{100, 4095}}},
        {"blocks 100, 200, 4095", {100, 200, 4095}, 4015, 4014, {{0, kMap}, {1, kMap}, {81, kBad}, {80, 100}, {79, 200}},
         {{100, 4094}, {200, 4093}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.eventLog.clear();
        SchemeFixture f(host, FewPages(SchemeGeometries::X16(4096, 4096, 80)));
        f.MakeImage();
        f.Build(214);
        EXPECT_TRUE(LogHas(host, "The two sectors(#4015, #4014) of sector table are reserved as 'BBM map blocks' "
                                 "and there should be empty in your data file\n"));
        EXPECT_EQ(4096u, f.scheme()->NumBlocksProgGet());
        // The reserve is out of the program list but for the two map logical blocks.
        EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 4013));
        EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 4014));
        EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 4015));
        for (u32 b : {4016u, 4050u, 4095u}) EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
        ASSERT_FALSE(f.PowerUp({{c.bad, {}, c.bad, {}}}));
        EXPECT_TRUE(host.failures.empty());
        u32 phys[4];
        f.scheme()->BlockNumTranslate(4015, phys);
        EXPECT_EQ(c.map1, phys[0]);
        EXPECT_EQ(4015u, phys[1]);
        f.scheme()->BlockNumTranslate(4014, phys);
        EXPECT_EQ(c.map2, phys[2]);
        EXPECT_EQ(4014u, phys[3]);
        for (const auto& m : c.moves) {
            f.scheme()->BlockNumTranslate(m.first, phys);
            EXPECT_EQ(m.second, phys[0]) << m.first;
            EXPECT_EQ(m.first, phys[1]) << m.first;
        }
        std::vector<u32> want(120, kPast);
        for (u32 k = 0; k < 82; ++k) want[k] = kFree;
        for (const auto& s : c.slots) want[s.first] = s.second;
        const Delivered second = Deliver(f, 4014, 0), first = Deliver(f, 4015, 0);
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_DUT, second.mode);
        ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_DUT, first.mode);
        const HiffsPage h2 = DecodeHiffs(second.pages[0]), h1 = DecodeHiffs(first.pages[0]);
        EXPECT_TRUE(h2.magic);
        EXPECT_EQ(1u, h2.sequence);
        EXPECT_EQ(0u, h2.page);
        EXPECT_EQ(want, h2.slots);
        EXPECT_TRUE(h2.zeros);
        EXPECT_TRUE(h2.sumHolds);
        // The first map block's page differs in byte 4 and the checksum, S - 1.
        Bytes expect1 = second.pages[0];
        expect1[4] = 0;
        const u32 s1 = h2.checksum - 1;
        for (int i = 0; i < 4; ++i) expect1[508 + i] = (u8)(s1 >> (8 * i));
        EXPECT_EQ(expect1, first.pages[0]);
        EXPECT_EQ(0u, h1.sequence);
        // The rest of the page stays erased; the other sockets have no bad block.
        EXPECT_TRUE(std::all_of(second.pages[0].begin() + 512, second.pages[0].end(), [](u8 b) { return b == 0xFF; }));
        EXPECT_EQ(second.pages[0], second.pages[2]);
        std::vector<u32> none(120, kPast);
        for (u32 k = 0; k < 82; ++k) none[k] = kFree;
        none[0] = none[1] = kMap;
        EXPECT_EQ(none, DecodeHiffs(second.pages[1]).slots);
        // Page 1 of a map block is the image's.
        const Delivered other = Deliver(f, 4014, 1);
        EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, other.mode);
        EXPECT_EQ(f.ImagePage(4014, 1), other.pages[0]);
    }
}

// Every socket programmed on a small device with M = 6 (reserve 24 .. 31,
// map logical blocks 24 and 25): each image block lands at the model's
// block, the reserve receives only the replacements and the maps, and M
// bad blocks on one socket (the most its list may hold) leave the map
// blocks alone.
TEST_F(TdHiffs, ProgramsEachSocketAgainstTheModel) {
    const u32 D = 32, M = 6, a = 24;
    const BadLists bad = {{{3}, {5, 26, 31}, {}, {1, 2, 4, 30, 29, 24}}};
    SchemeFixture f(host, SchemeGeometries::Small8(D, D, M));
    f.MakeImage();
    f.Build(214);
    ASSERT_FALSE(f.PowerUp(bad));
    EXPECT_TRUE(host.failures.empty());
    const auto got = f.ProgramAll();
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        std::vector<u32> sorted = bad[d];
        std::sort(sorted.begin(), sorted.end());
        std::map<u32, u32> where;  // physical -> logical
        for (u32 L = 0; L < a; ++L) where[L] = L;
        for (const auto& r : TopDownModel(sorted, D, a)) {
            where.erase(r.first);
            where[r.second] = r.first;
        }
        std::vector<u32> good;
        for (u32 b = a; b < D && good.size() < 2; ++b)
            if (!std::count(sorted.begin(), sorted.end(), b)) good.push_back(b);
        where[good[1]] = a + 1;  // the first map block
        where[good[0]] = a;
        EXPECT_TRUE(got[d].rewrites.empty());
        std::map<u32, u32> seen;
        for (const auto& pg : got[d].pages) seen[pg.first.first] = pg.second.logical_block;
        EXPECT_EQ(where, seen);
        for (const auto& pg : got[d].pages) {
            const u32 L = pg.second.logical_block;
            if ((L == a || L == a + 1) && pg.first.second == 0) {
                const HiffsPage h = DecodeHiffs(pg.second.data);
                EXPECT_EQ(L == a ? 1u : 0u, h.sequence);
                EXPECT_TRUE(h.sumHolds);
                for (u32 b = a; b < D; ++b) {
                    const u32 slot = h.slots[b - a];
                    if (b == good[0] || b == good[1])
                        EXPECT_EQ(kMap, slot) << b;
                    else if (std::count(sorted.begin(), sorted.end(), b))
                        EXPECT_EQ(kBad, slot) << b;
                    else if (seen.count(b))
                        EXPECT_EQ(seen[b], slot) << b;
                    else
                        EXPECT_EQ(kFree, slot) << b;
                }
            } else {
                EXPECT_EQ(f.ImagePage(L, pg.first.second), pg.second.data);
            }
        }
    }
}

// More than M bad blocks fail that socket alone; the others keep their maps.
TEST_F(TdHiffs, TooManyBadBlocksFailOneSocket) {
    SchemeFixture f(host, SchemeGeometries::Small8(32, 32, 4));
    f.MakeImage();
    f.Build(214);
    ASSERT_FALSE(f.PowerUp({{{}, {3, 4, 5, 6, 7}, {9}, {}}}));
    ASSERT_EQ(1u, host.failures.size());
    EXPECT_EQ(0x02, host.failures[0].dutMask);
    EXPECT_EQ(AlgorithmTypes::READ, host.failures[0].op);
    EXPECT_TRUE(host.errors.empty());
    u32 phys[4];
    f.scheme()->BlockNumTranslate(9, phys);
    EXPECT_EQ(31u, phys[2]);
    EXPECT_EQ(HiffsMap::Replaces(9), DecodeHiffs(Deliver(f, 26, 0).pages[2]).slots[5]);
}

TEST_F(TdHiffs, Refusals) {
    struct Row {
        const char* name;
        SchemeGeometry g;
        const char* text;
        const char* log;
    };
    const std::vector<Row> rows = {
        {"121 bad blocks", FewPages(SchemeGeometries::X16(4096, 4096, 121)), "Too many bad block allowed",
         "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #121\n"},
        {"120: slots under the zero bytes", FewPages(SchemeGeometries::X16(4096, 4096, 120)),
         "Too many bad block allowed",
         "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #120\n"},
        {"119", FewPages(SchemeGeometries::X16(4096, 4096, 119)), "Too many bad block allowed",
         "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #119\n"},
        {"image below the map blocks", SchemeGeometries::Small8(32, 5, 4), "Image too small for the two map blocks",
         nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        host.eventLog.clear();
        SchemeFixture f(host, r.g);
        EXPECT_HOST_ERROR(f.Build(214), ERR_ALGO_FAIL, r.text);
        EXPECT_EQ("..\\BBMgr_TD_HIFFS", host.errors.back().file);
        if (r.log) {
            EXPECT_TRUE(LogHas(host, r.log));
        }
    }
    // 118: the reserve's 120 slots end where the zero bytes begin.
    SchemeFixture f(host, FewPages(SchemeGeometries::X16(4096, 4096, 118)));
    f.MakeImage();
    f.Build(214);
    ASSERT_FALSE(f.PowerUp({}));
    const HiffsPage h = DecodeHiffs(Deliver(f, 3976, 0).pages[0]);
    EXPECT_EQ(kFree, h.slots[119]);
    EXPECT_TRUE(h.zeros);
}
