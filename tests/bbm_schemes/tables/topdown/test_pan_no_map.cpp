// Schemes 127 "PAN No Map style" and 169 "PAN No Map Config style" through
// the scheme interface: the boot area of each page geometry, the program
// list that leaves the reserve to the replacements, the replacements from
// the area's top against a model, and the limits that fail one socket
// without a map for it (never a class 40 for every socket).
#include <map>

#include "bbm_schemes/tables/BBMgr_PAN_No_Map.h"
#include "tests/bbm_schemes/tables/topdown/TopDownTestUtil.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/HostLog.h"
#include "tests/support/LmTestEnv.h"

using namespace topdown_test;

namespace {

class PanNoMap : public LmTestEnv {};

SchemeGeometry Page4096(u32 blocks, u32 img) { return {"x8_4096+128", blocks, img, 64, 40, 4096, 128, 8}; }

}  // namespace

TEST_F(PanNoMap, Registered) {
    ExpectRegistryRow(127, "PAN No Map style", "..\\BBMgr_PAN_No_Map", &BBMgrPAN_No_Map::Construct);
    ExpectRegistryRow(169, "PAN No Map Config style", "..\\BBMgr_PAN_No_Map_Config",
                      &BBMgrPAN_No_Map_Config::Construct);
}

// The boot area and its reserve by page geometry; the device's own geometry
// (1024 + 32 words, 64 pages) has none.
TEST_F(PanNoMap, BootAreaOfEachGeometry) {
    struct Row {
        SchemeGeometry g;
        u32 boot, reserve;
    };
    const std::vector<Row> rows = {
        {SchemeGeometries::Small8(1024, 1000, 40), 1024, 32},
        {SchemeGeometries::Large8(600, 100, 40), 512, 32},
        {Page4096(256, 250), 256, 16},
    };
    for (u32 id : {127u, 169u}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(r.g.name + " scheme " + std::to_string(id));
            host.SetBlockCount(r.g.dev_blocks);
            SchemeFixture f(host, r.g);
            f.Build(id);
            const u32 area = r.boot - r.reserve;
            EXPECT_EQ(std::min(area, r.g.img_blocks), f.scheme()->NumBlocksProgGet());
            EXPECT_EQ(std::min(area, r.g.img_blocks), f.scheme()->NumBlocksReadGet());
            EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, area - 1));
            for (u32 b = area; b < r.g.dev_blocks; ++b) ASSERT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
            EXPECT_TRUE(host.BlockEnabled(BLK_LIST_ERASE, area));
        }
        SchemeFixture f(host, SchemeGeometries::X16(1024, 24, 40));
        EXPECT_HOST_ERROR(f.Build(id), ERR_OUT_OF_RANGE, "Device with these parameters is not found in table");
        SchemeFixture small(host, SchemeGeometries::Large8(511, 24, 40));
        EXPECT_HOST_ERROR(small.Build(id), ERR_ALGO_FAIL, "Boot area of 512 blocks exceeds the device of 511 blocks");
    }
}

TEST_F(PanNoMap, ReplacementsFromTheTopOfTheBootArea) {
    struct Case {
        const char* name;
        SchemeGeometry g;
        std::vector<u32> bad;
        std::vector<std::pair<u32, u32>> moves;
    };
    const std::vector<Case> cases = {
        {"5, 6, 1022, 1023", SchemeGeometries::Small8(1024, 992, 40), {5, 6, 1022, 1023},
         {{5, 1021}, {6, 1020}, {7, 7}, {1022, 1022}, {1023, 1023}}},
        {"5, 1021, 1023", SchemeGeometries::Small8(1024, 992, 40), {5, 1021, 1023}, {{5, 1022}, {1021, 1021}}},
        {"2048-word pages", SchemeGeometries::Large8(1024, 480, 40), {3, 100, 479, 511, 700}, {{3, 510}, {100, 509}, {479, 508}}},
        {"4096-word pages", Page4096(256, 240), {9, 255, 254, 252}, {{9, 253}}},
    };
    for (u32 id : {127u, 169u})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " scheme " + std::to_string(id));
            SchemeFixture f(host, c.g);
            f.Build(id);
            ASSERT_FALSE(f.PowerUp({{c.bad, {}, {1}, c.bad}}));
            EXPECT_TRUE(host.failures.empty());
            u32 phys[4];
            for (const auto& m : c.moves) {
                f.scheme()->BlockNumTranslate(m.first, phys);
                EXPECT_EQ(m.second, phys[0]) << m.first;
                EXPECT_EQ(m.first, phys[1]) << m.first;
                EXPECT_EQ(m.second, phys[3]) << m.first;
            }
            f.scheme()->BlockNumTranslate(1, phys);
            EXPECT_EQ(c.g.dev_blocks == 256 ? 255u : c.g.dev_blocks == 1024 && c.g.page_size == 2048 ? 511u : 1023u,
                      phys[2]);
        }
}

// Whole program passes on four sockets: each image block at the model's
// block of its socket, nothing else programmed.
TEST_F(PanNoMap, ProgramsEachSocketAgainstTheModel) {
    const BadLists bad = {{{3}, {5, 17, 1023}, {}, {10, 11, 1020, 1021, 1022}}};
    for (u32 id : {127u, 169u}) {
        SCOPED_TRACE(id);
        SchemeFixture f(host, SchemeGeometries::Small8(1024, 40, 8));
        f.MakeImage();
        f.Build(id);
        ASSERT_FALSE(f.PowerUp(bad));
        const auto got = f.ProgramAll();
        for (int d = 0; d < 4; ++d) {
            std::map<u32, u32> want;  // physical -> logical
            for (u32 L = 0; L < 40; ++L) want[L] = L;
            for (const auto& r : TopDownModel(bad[d], 1024, 992)) {
                want.erase(r.first);
                want[r.second] = r.first;
            }
            std::map<u32, u32> seen;
            for (const auto& pg : got[d].pages) {
                seen[pg.first.first] = pg.second.logical_block;
                ASSERT_EQ(f.ImagePage(pg.second.logical_block, pg.first.second), pg.second.data);
            }
            EXPECT_EQ(want, seen) << "DUT " << d + 1;
            EXPECT_TRUE(got[d].rewrites.empty());
        }
    }
}

// 127 counts every listed bad block against the reserve of 32; 169 the
// ones inside the boot area against its option. A socket over its limit
// fails alone and gets no map; so does one the base checks fail.
TEST_F(PanNoMap, LimitsFailOneSocket) {
    std::vector<u32> many;
    for (u32 b = 1; b <= 33; ++b) many.push_back(b);  // 33 below the reserve
    std::vector<u32> outside;                        // 10 inside, 30 beyond the boot area
    for (u32 b = 100; b < 110; ++b) outside.push_back(b);
    for (u32 b = 1100; b < 1130; ++b) outside.push_back(b);
    std::vector<u32> seventeen;
    for (u32 b = 1; b <= 17; ++b) seventeen.push_back(b * 3);

    struct Case {
        const char* name;
        u32 id;
        s64 option;  // -1: not set
        BadLists bad;
        u8 failedMask;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"127, 33 bad blocks", 127, -1, {{{}, many, {7}, {}}}, 0x02, "Too many bad blocks in SKT3 (33 bad blks)"},
        {"127, 40 bad mostly outside", 127, -1, {{outside, {}, {}, {}}}, 0x01, "Too many bad blocks in SKT4 (40 bad blks)"},
        {"169, 40 bad, 10 inside, option 16", 169, 16, {{outside, {}, {7}, {}}}, 0x00, nullptr},
        {"169, 33 inside, default", 169, -1, {{{}, {}, {}, many}}, 0x08,
         "Too many bad blocks in Boot Storage Area of SKT1 (33 bad blks)"},
        {"169, 17 inside, option 16", 169, 16, {{{}, {}, seventeen, {}}}, 0x04,
         "Too many bad blocks in Boot Storage Area of SKT2 (17 bad blks)"},
        {"127, block 0 bad", 127, -1, {{{0, 4}, {}, {}, {}}}, 0x01, "Block 0 is bad on Skt4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.failures.clear();
        host.eventLog.clear();
        if (c.option >= 0) host.SetOption("# of Allowable Bad Blocks in Boot Area", (u32)c.option);
        SchemeFixture f(host, SchemeGeometries::Small8(2048, 900, 48));
        f.Build(c.id);
        ASSERT_FALSE(f.PowerUp(c.bad));
        EXPECT_TRUE(host.errors.empty());
        u8 mask = 0;
        for (const auto& x : host.failures) {
            mask |= x.dutMask;
            EXPECT_EQ(AlgorithmTypes::READ, x.op);
            EXPECT_EQ(1u, x.expected);
        }
        EXPECT_EQ(c.failedMask, mask);
        if (c.line) {
            EXPECT_TRUE(LogHas(host, c.line));
        }
        u32 phys[4];
        f.scheme()->BlockNumTranslate(7, phys);
        for (int d = 0; d < 4; ++d) {
            if (c.failedMask & (1u << d))
                EXPECT_EQ(0xFFFFFFFFu, phys[d]) << "no map for a failed DUT " << d + 1;
            else
                EXPECT_EQ(std::count(c.bad[d].begin(), c.bad[d].end(), 7u) ? 1023u : 7u, phys[d]) << d + 1;
        }
        host.ClearOption("# of Allowable Bad Blocks in Boot Area");
    }
}

TEST_F(PanNoMap, ConfigOptionAboveTheReserveIsRefused) {
    host.SetOption("# of Allowable Bad Blocks in Boot Area", 33);
    SchemeFixture f(host, SchemeGeometries::Small8(1024, 40, 40));
    EXPECT_HOST_ERROR(f.Build(169), ERR_ALGO_FAIL,
                      "# of Allowable Bad Blocks in Boot Area (33) exceeds the reserve of 32 blocks");
    EXPECT_EQ("..\\BBMgr_PAN_No_Map_Config", host.errors.back().file);
    host.SetOption("# of Allowable Bad Blocks in Boot Area", 32);
    SchemeFixture g(host, SchemeGeometries::Small8(1024, 40, 40));
    g.Build(169);
}
