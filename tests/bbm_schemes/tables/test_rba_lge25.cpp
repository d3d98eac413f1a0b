// Schemes 275 "RBALGE25" and 280 "RBALGE22" through the scheme interface:
// the block maps, the two table copies and filler pages of each socket read
// back with the format's reader, the sector code, the geometry checks and
// the sockets failed for their own bad blocks.
#include <algorithm>
#include <cstring>
#include <string>

#include "bbm_schemes/tables/BBMgr_RBA_LGE25.h"
#include "tests/bbm_schemes/tables/RbaTestUtil.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/HostLog.h"
#include "tests/support/LmTestEnv.h"
#include "tests/support/SchemeFixture.h"

using namespace rba_test;

namespace {

// The fixed layouts need thousands of blocks: two pages per block keep the
// images small.
SchemeGeometry Geo(SchemeGeometry g) {
    g.pages_per_block = 2;
    return g;
}

class RbaLge25 : public LmTestEnv {
protected:
    // The lines follow each other in the event log.
    bool LogHasInOrder(const std::vector<std::string>& lines) {
        const auto& log = host.eventLog;
        for (size_t i = 0; i + lines.size() <= log.size(); ++i)
            if (std::equal(lines.begin(), lines.end(), log.begin() + (long)i)) return true;
        return false;
    }
    // Page `page` of logical block `block` as each socket receives it.
    std::array<Bytes, 4> Pages(SchemeFixture& f, u32 block, u32 page, BadBlockMgr::DATA_MODE_E* modeOut = nullptr) {
        return f.DeliveredPages(block, page, modeOut);
    }
};

struct Rba25Case {
    const char* name;
    std::vector<u32> bad;
    u32 count, redirect;
    std::vector<std::pair<u32, u32>> entries;
    std::vector<std::pair<u32, u32>> moves;  // logical -> physical
};

}  // namespace

TEST_F(RbaLge25, Registered) {
    ExpectRegistryRow(275, "RBALGE25", "..\\BBMgr_RBA_LGE25", &BBMgrRBALGE25::Construct);
    ExpectRegistryRow(280, "RBALGE22", "..\\BBMgr_RBA_LGE22", &BBMgrRBALGE22::Construct);
}

// 4096-block device: the reserve from 1984 hands out 4095 down.
TEST_F(RbaLge25, KnownListsGiveTheirMapsAndTables) {
    const std::vector<Rba25Case> cases = {
        {"no bad blocks", {}, 0, 4095, {}, {{0, 0}, {5, 5}, {1975, 1975}, {1976, 1976}, {1977, 1983}}},
        {"blocks 5, 100 and 4095",
         {5, 100, 4095},
         3,
         4092,
         {{5, 4094}, {100, 4093}},
         {{5, 4094}, {100, 4093}, {6, 6}, {1977, 1983}}},
        {"main table block 1976", {1976}, 0, 4094, {{1976, 4095}}, {{1976, 1977}, {1977, 1983}, {1975, 1975}}},
        {"duplicate block 1983 and block 1980", {1980, 1983}, 0, 4093, {{1980, 4095}, {1983, 4094}},
         {{1976, 1976}, {1977, 1982}}},
    };
    for (const SchemeGeometry& g0 : {SchemeGeometries::Large8(4096, 1978, 80), SchemeGeometries::X16(4096, 1978, 80)}) {
        const SchemeGeometry g = Geo(g0);
        for (const auto& c : cases) {
            SCOPED_TRACE(g.name + " / " + c.name);
            host.eventLog.clear();
            SchemeFixture f(host, g);
            f.Build(275);
            EXPECT_EQ(1978u, f.scheme()->NumBlocksProgGet());
            EXPECT_TRUE(LogHasInOrder({"Device Total Blocks=4096, Reserved Area Blocks = 2112", "User Block Start=0"}));
            f.MakeImage();
            ASSERT_FALSE(f.PowerUp({{c.bad, {}, c.bad, {}}}));
            u32 phys[4];
            for (const auto& m : c.moves) {
                f.scheme()->BlockNumTranslate(m.first, phys);
                EXPECT_EQ(m.second, phys[0]) << "logical " << m.first;
                EXPECT_EQ(m.second, phys[2]) << "logical " << m.first;
            }
            f.scheme()->BlockNumTranslate(1976, phys);
            EXPECT_EQ(1976u, phys[1]) << "DUT 2 has no bad blocks";
            for (u32 block : {1976u, 1977u}) {
                BadBlockMgr::DATA_MODE_E mode;
                const auto pages = Pages(f, block, 0, &mode);
                EXPECT_EQ(BadBlockMgr::DATA_MODE_PER_DUT, mode);
                const RbaTable t = DecodeTable(pages[0], g.MainBytes(), true);
                EXPECT_EQ(0x8192A5A7u, t.signature);
                EXPECT_EQ(c.count, t.count);
                EXPECT_EQ(c.redirect, t.redirect);
                EXPECT_EQ(c.entries, t.entries);
                EXPECT_TRUE(t.zeroFill);
                ExpectBchSectors(pages[0], g.MainBytes());
                const RbaTable none = DecodeTable(pages[1], g.MainBytes(), true);
                EXPECT_EQ(0u, none.count);
                EXPECT_EQ(4095u, none.redirect);
                EXPECT_TRUE(none.entries.empty());
                // The filler page: zero main area with its sector codes.
                const auto fill = Pages(f, block, 1);
                EXPECT_EQ(Bytes(g.MainBytes(), 0x00), Bytes(fill[3].begin(), fill[3].begin() + g.MainBytes()));
                ExpectBchSectors(fill[3], g.MainBytes());
            }
            // User blocks take the image's pages unchanged.
            EXPECT_EQ(f.ImagePage(5, 1), Pages(f, 5, 1)[0]);
        }
    }
}

TEST_F(RbaLge25, FillerSectorCodeAndTableBytes) {
    SchemeFixture f(host, Geo(SchemeGeometries::Large8(4096, 1978, 80)));
    f.Build(275);
    f.MakeImage();
    ASSERT_FALSE(f.PowerUp({}));
    const Bytes fill = Pages(f, 1977, 1)[0];
    // Every 512-byte zero sector with 0xFF free bytes has the same parity,
    // sector 3's in spare bytes 57 to 63.
    const Bytes parity = {0xEE, 0x94, 0x23, 0x4B, 0xA3, 0x78, 0x19};
    for (u32 s = 0; s < 4; ++s)
        EXPECT_EQ(parity, Bytes(fill.begin() + 2048 + 16 * s + 9, fill.begin() + 2048 + 16 * s + 16)) << s;
    const Bytes table = Pages(f, 1976, 0)[0];
    const Bytes head = {0x81, 0x92, 0xA5, 0xA7, 0, 0, 0, 0, 0, 0, 0x0F, 0xFF, 0, 0};
    EXPECT_EQ(head, Bytes(table.begin(), table.begin() + (long)head.size()));
}

// Each sector's code covers its own 512 bytes: on a page of random data
// every sector's codeword divides by the generator, and a byte changed in
// the last sector (main bytes 1536 - 2047) changes spare bytes 57 - 63 only.
TEST_F(RbaLge25, SectorCodeCoversEachSector) {
    SchemeFixture f(host, Geo(SchemeGeometries::Large8(4096, 1978, 80)));
    auto* s = dynamic_cast<BBMgrRBALGE25*>(f.Build(275));
    ASSERT_NE(nullptr, s);
    Bytes page(2112, 0xFF);
    u32 x = 7;
    for (u32 i = 0; i < 2048; ++i) {
        x = x * 1103515245u + 12345u;
        page[i] = (u8)(x >> 16);
    }
    s->SetSpareAreaValues(page.data(), page.data() + 2048);
    ExpectBchSectors(page, 2048);
    for (u32 at : {1536u, 1800u, 2047u}) {
        SCOPED_TRACE(at);
        Bytes changed = page;
        changed[at] ^= 0x10;
        std::fill(changed.begin() + 2048, changed.end(), 0xFF);
        s->SetSpareAreaValues(changed.data(), changed.data() + 2048);
        ExpectBchSectors(changed, 2048);
        EXPECT_EQ(Bytes(page.begin() + 2048, page.begin() + 2048 + 57),
                  Bytes(changed.begin() + 2048, changed.begin() + 2048 + 57));
        EXPECT_NE(Bytes(page.begin() + 2048 + 57, page.end()), Bytes(changed.begin() + 2048 + 57, changed.end()));
    }
}

// The other scheme's fixed blocks: tables at 3952 and 3967, the reserve
// from 3968.
TEST_F(RbaLge25, Rbalge22Layout) {
    SchemeFixture f(host, Geo(SchemeGeometries::Small8(4096, 3954, 20)));
    f.Build(280);
    EXPECT_EQ(3954u, f.scheme()->NumBlocksProgGet());
    EXPECT_TRUE(LogHasInOrder({"Device Total Blocks=4096, Reserved Area Blocks = 128", "User Block Start=0"}));
    f.MakeImage();
    ASSERT_FALSE(f.PowerUp({{{7, 3952}, {}, {}, {}}}));
    u32 phys[4];
    const std::vector<std::pair<u32, u32>> moves = {{7, 4095}, {3952, 3953}, {3953, 3967}, {8, 8}};
    for (const auto& m : moves) {
        f.scheme()->BlockNumTranslate(m.first, phys);
        EXPECT_EQ(m.second, phys[0]) << m.first;
    }
    const RbaTable t = DecodeTable(Pages(f, 3953, 0)[0], 512, true);
    EXPECT_EQ(1u, t.count);  // block 7 below the table; 3952 lies in the table area
    EXPECT_EQ(4093u, t.redirect);
    const std::vector<std::pair<u32, u32>> entries = {{7, 4095}, {3952, 4094}};
    EXPECT_EQ(entries, t.entries);
}

// A socket whose table area has no two good blocks, or whose block 0 is
// bad, fails alone; a later power-up with fewer bad blocks keeps nothing of
// the earlier table.
TEST_F(RbaLge25, SocketFailuresAndRepeatedPowerUp) {
    SetActiveDuts(host, 0xF);
    SchemeFixture f(host, Geo(SchemeGeometries::Small8(4096, 1978, 20)));
    f.Build(275);
    f.MakeImage();
    std::vector<u32> tableArea;
    for (u32 b = 1976; b <= 1982; ++b) tableArea.push_back(b);
    ASSERT_FALSE(f.PowerUp({{{9, 33}, tableArea, {}, {3}}}));
    ASSERT_EQ(1u, host.failures.size());
    EXPECT_EQ(2u, host.failures[0].dutMask);
    EXPECT_EQ(AlgorithmTypes::READ, host.failures[0].op);
    EXPECT_EQ(0u, host.failures[0].address);
    EXPECT_EQ(1u, host.failures[0].expected);
    EXPECT_EQ("Not enough blocks for bad block table area on DUT3 \n", host.eventLog.back());
    u32 phys[4];
    f.scheme()->BlockNumTranslate(1977, phys);
    EXPECT_EQ(1983u, phys[0]);
    EXPECT_EQ(1983u, phys[3]);
    f.scheme()->BlockNumTranslate(33, phys);
    EXPECT_EQ(4094u, phys[0]);
    EXPECT_EQ(33u, phys[3]);

    ASSERT_FALSE(f.PowerUp({{{33}, {}, {}, {}}}));
    const RbaTable t = DecodeTable(Pages(f, 1976, 0)[0], 512, true);
    EXPECT_EQ((std::vector<std::pair<u32, u32>>{{33, 4095}}), t.entries);
    EXPECT_TRUE(t.zeroFill);
    f.scheme()->BlockNumTranslate(9, phys);
    EXPECT_EQ(9u, phys[0]);
}

// "BB: max allowed" is lowered to the reserve's size, so the reserve can
// never run short: a socket whose bad blocks (two of them in the reserve)
// use up an eight-block reserve exactly is served in full; one bad block
// more fails that socket alone (the base check), for both layouts, and the
// other sockets keep their replacements and tables.
TEST_F(RbaLge25, FullReserveAndOneBadBlockMore) {
    struct Row {
        u32 id, blocks, table;
    };
    for (const Row& r : std::vector<Row>{{275, 1992, 1976}, {280, 3976, 3952}}) {
        SCOPED_TRACE(std::to_string(r.id));
        SetActiveDuts(host, 0xF);
        host.failures.clear();
        host.eventLog.clear();
        SchemeFixture f(host, Geo(SchemeGeometries::Small8(r.blocks, r.table + 2, 20)));
        f.Build(r.id);
        f.MakeImage();
        const u32 last = r.blocks - 1;
        const std::vector<u32> full = {1, 2, 3, 4, 5, 6, last - 1, last};
        const std::vector<u32> nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        ASSERT_FALSE(f.PowerUp({{{5}, full, {}, nine}}));
        ASSERT_EQ(1u, host.failures.size());
        EXPECT_EQ(8u, host.failures[0].dutMask);
        EXPECT_EQ(AlgorithmTypes::READ, host.failures[0].op);
        EXPECT_EQ(0u, host.failures[0].address);
        EXPECT_EQ(1u, host.failures[0].expected);
        EXPECT_TRUE(LogHas(host, "To many bad blocks on Skt1, need:10 blocks"));
        const auto map = f.TranslateAll();
        EXPECT_EQ(last, map[0][5]);
        EXPECT_EQ(4u, map[0][4]);
        for (u32 b = 1; b <= 6; ++b) EXPECT_EQ(last - 1 - b, map[1][b]) << "DUT 2 block " << b;
        EXPECT_EQ(7u, map[1][7]);
        EXPECT_EQ(9u, map[2][9]);
        const auto pages = Pages(f, r.table, 0);
        EXPECT_EQ((std::vector<std::pair<u32, u32>>{{5, last}}), DecodeTable(pages[0], 512, true).entries);
        const RbaTable t1 = DecodeTable(pages[1], 512, true);
        ASSERT_EQ(6u, t1.entries.size());
        EXPECT_EQ((std::pair<u32, u32>{6, last - 7}), t1.entries.back());
        EXPECT_EQ(8u, t1.count);
        EXPECT_EQ(last - 8, t1.redirect);
        EXPECT_TRUE(DecodeTable(pages[2], 512, true).entries.empty());
    }
}

TEST_F(RbaLge25, RefusedGeometries) {
    SchemeGeometry narrowSpare = Geo(SchemeGeometries::Large8(4096, 1978, 80));
    narrowSpare.spare_size = 32;
    ExpectGeometriesRefused(host, 275, "..\\BBMgr_RBA_LGE25", {
        {"device ending at the reserve", Geo(SchemeGeometries::Large8(1984, 1978, 80)), "RBA area exceeds device size."},
        {"smaller device", Geo(SchemeGeometries::Small8(1024, 1000, 20)), "RBA area exceeds device size."},
        {"image larger than the device", Geo(SchemeGeometries::Small8(4096, 4097, 20)), "Image blks exceed device blks"},
        {"table longer than the page", Geo(SchemeGeometries::Small8(4096, 1978, 63)),
         "Bad block table of 63 entries exceeds the 512-byte main area"},
        {"32 spare bytes for 4 sectors", narrowSpare,
         "Page of 2048 + 32 bytes has no 16 spare bytes per 512-byte sector"},
    });
    // The other layout's reserve starts at 3968.
    ExpectGeometriesRefused(host, 280, "..\\BBMgr_RBA_LGE25", {
        {"device ending at its reserve", Geo(SchemeGeometries::Small8(3968, 3954, 20)), "RBA area exceeds device size."},
        {"device below its tables", Geo(SchemeGeometries::Small8(2048, 2000, 20)), "RBA area exceeds device size."},
    });
    // 62 entries fill the 512-byte page to its last byte.
    SchemeFixture f(host, Geo(SchemeGeometries::Small8(4096, 1978, 62)));
    EXPECT_NO_THROW(f.Build(275));
}

TEST_F(RbaLge25, ShortImageStopsAtTheTableBlocks) {
    SchemeFixture f(host, Geo(SchemeGeometries::Small8(4096, 1000, 20)));
    f.Build(275);
    f.MakeImage();
    ASSERT_FALSE(f.PowerUp({}));
    EXPECT_NO_THROW(Pages(f, 999, 1));
    EXPECT_HOST_ERROR(Pages(f, 1976, 0), ERR_OUT_OF_RANGE, nullptr);
}

TEST_F(RbaLge25, RefusedHostMemory) {
    SchemeFixture f(host, Geo(SchemeGeometries::Small8(4096, 1978, 20)));
    host.FailHostMemAfter(2);
    EXPECT_HOST_ERROR(f.Build(275), ERR_ALGO_FAIL, "No enough host memory for the bad block tables");
}
