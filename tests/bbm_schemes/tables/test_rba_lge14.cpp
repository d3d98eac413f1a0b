// Scheme 277 "RBALGE14" through the scheme interface: its sector code, the
// block maps and the table page of each socket read back with the format's
// reader (sector data gathered, little-endian fields, the Reed-Solomon
// parity checked at its roots), the geometry checks and the sockets failed
// for their own bad blocks.
#include <algorithm>
#include <cstring>
#include <string>

#include "bbm_schemes/tables/BBMgr_RBA_LGE14.h"
#include "tests/bbm_schemes/tables/RbaTestUtil.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/HostLog.h"
#include "tests/support/LmTestEnv.h"
#include "tests/support/SchemeFixture.h"

using namespace rba_test;

namespace {

// The fixed layout needs more than 960 blocks: two pages per block keep
// the images small.
SchemeGeometry Geo(SchemeGeometry g) {
    g.pages_per_block = 2;
    return g;
}

class RbaLge14 : public LmTestEnv {
protected:
    static BBMgrRBALGE14* Scheme(SchemeFixture& f) { return static_cast<BBMgrRBALGE14*>(f.scheme()); }
};

}  // namespace

TEST_F(RbaLge14, Registered) {
    ExpectRegistryRow(277, "RBALGE14", "..\\BBMgr_RBA_LGE14", &BBMgrRBALGE14::Construct);
}

// Known sectors: a zero sector, all-zero message bytes and "abc", then
// patterned sectors whose codewords vanish at the code's roots.
TEST_F(RbaLge14, SectorCode) {
    SchemeFixture f(host, Geo(SchemeGeometries::Large8(4096, 960, 20)));
    f.Build(277);
    struct Row {
        const char* name;
        Bytes head;   // first data bytes, the rest zero
        u8 freeByte;  // spare bytes 0-5
        Bytes parity;
    };
    const std::vector<Row> rows = {
        {"zero sector", {}, 0xFF, {0x83, 0x5D, 0x1B, 0xFB, 0xF9, 0xE3, 0xC5, 0x0A, 0xD1, 0xCA}},
        {"zero message", {}, 0x00, Bytes(10, 0x00)},
        {"abc", {'a', 'b', 'c'}, 0xFF, {0x48, 0xD9, 0xBF, 0x50, 0xB7, 0x62, 0xED, 0xC7, 0x5C, 0xA6}},
    };
    for (const Row& r : rows) {
        Bytes sec(528, 0x00);
        std::copy(r.head.begin(), r.head.end(), sec.begin());
        std::fill(sec.begin() + 512, sec.begin() + 518, r.freeByte);
        Scheme(f)->Calculate_ECC(sec.data());
        EXPECT_EQ(r.parity, Bytes(sec.begin() + 518, sec.end())) << r.name;
    }
    u32 x = 17;
    for (int round = 0; round < 8; ++round) {
        Bytes sec(528, 0xFF);
        for (u32 k = 0; k < 512; ++k) {
            x = x * 1103515245u + 12345u;
            sec[k] = (u8)(x >> 16);
        }
        Scheme(f)->Calculate_ECC(sec.data());
        EXPECT_TRUE(Rs10SectorOk(sec.data())) << round;
    }
}

// 4096-block device: user block m in physical m + 1, the table in block 0,
// the reserve from 960 handed out from 4095 down.
TEST_F(RbaLge14, KnownListsGiveTheirMapsAndTables) {
    std::vector<u32> seventy;
    for (u32 b = 0; b < 70; ++b) seventy.push_back(10 + 7 * b);
    struct Case {
        const char* name;
        std::vector<u32> bad;
        u32 count, redirect;
        std::vector<std::pair<u32, u32>> entries;
        std::vector<std::pair<u32, u32>> moves;  // logical -> physical
    };
    std::vector<std::pair<u32, u32>> seventyEntries;
    for (u32 i = 0; i < 70; ++i) seventyEntries.push_back({10 + 7 * i, 4095 - i});
    const std::vector<Case> cases = {
        {"no bad blocks", {}, 0, 4095, {}, {{0, 1}, {1, 2}, {958, 959}, {959, 0}}},
        {"block 500", {500}, 1, 4094, {{500, 4095}}, {{499, 4095}, {500, 501}, {498, 499}, {959, 0}}},
        {"a bad reserve block is stepped over", {300, 4095}, 2, 4093, {{300, 4094}}, {{299, 4094}, {0, 1}}},
        {"block 959 and the reserve's first", {959, 960}, 1, 4094, {{959, 4095}}, {{958, 4095}, {959, 0}}},
        {"70 bad blocks spill into sector 1", seventy, 70, 4025, seventyEntries, {{9, 4095}, {16, 4094}, {11, 12}}},
    };
    for (const SchemeGeometry& g0 :
         {SchemeGeometries::Large8(4096, 960, 80), SchemeGeometries::X16(4096, 960, 80)}) {
        const SchemeGeometry g = Geo(g0);
        for (const auto& c : cases) {
            SCOPED_TRACE(g.name + " / " + c.name);
            host.eventLog.clear();
            SchemeFixture f(host, g);
            f.Build(277);
            EXPECT_EQ(960u, f.scheme()->NumBlocksProgGet());
            EXPECT_TRUE(LogHas(host, "Device Total Blocks=4096, Reserved Area Blocks = 3136"));
            EXPECT_TRUE(LogHas(host, "User Block Start=1"));
            f.MakeImage();
            ASSERT_FALSE(f.PowerUp({{c.bad, {}, c.bad, {}}}));
            const auto map = f.TranslateAll();
            for (const auto& m : c.moves) {
                EXPECT_EQ(m.second, map[0][m.first]) << "logical " << m.first;
                EXPECT_EQ(m.second, map[2][m.first]) << "logical " << m.first;
                EXPECT_EQ(m.first == 959 ? 0 : m.first + 1, map[1][m.first]) << "DUT 2 has no bad blocks";
            }
            BadBlockMgr::DATA_MODE_E mode;
            const auto pages = f.DeliveredPages(959, 0, &mode);
            EXPECT_EQ(BadBlockMgr::DATA_MODE_PER_DUT, mode);
            const Bytes t = SectorData(pages[0], g.MainBytes());
            const RbaTable table = DecodeTable(t, t.size(), false);
            EXPECT_EQ(0x8192A5A6u, table.signature);
            EXPECT_EQ(c.count, table.count);
            EXPECT_EQ(c.redirect, table.redirect);
            EXPECT_EQ(c.entries, table.entries);
            EXPECT_TRUE(table.zeroFill);
            ExpectRs10Sectors(pages[0], g.MainBytes());
            const RbaTable none = DecodeTable(SectorData(pages[1], g.MainBytes()), g.MainBytes(), false);
            EXPECT_EQ(0u, none.count);
            EXPECT_EQ(4095u, none.redirect);
            // The filler pages: zero data with the sector codes.
            const auto fill = f.DeliveredPages(959, 1, &mode);
            EXPECT_EQ(BadBlockMgr::DATA_MODE_COMMON, mode);
            EXPECT_EQ(Bytes(g.MainBytes(), 0x00), SectorData(fill[3], g.MainBytes()));
            ExpectRs10Sectors(fill[3], g.MainBytes());
            // User blocks take the image's pages unchanged.
            EXPECT_EQ(f.ImagePage(5, 1), f.DeliveredPages(5, 1)[0]);
        }
    }
}

// The bytes as the target reads them: the header of a socket without bad
// blocks, and 70 entries (a 572-byte table) whose last 60 bytes begin
// sector 1's data at page byte 528.
TEST_F(RbaLge14, TableBytesOnThePage) {
    std::vector<u32> seventy;
    for (u32 b = 0; b < 70; ++b) seventy.push_back(1 + b);
    SchemeFixture f(host, Geo(SchemeGeometries::Large8(4096, 960, 80)));
    f.Build(277);
    f.MakeImage();
    ASSERT_FALSE(f.PowerUp({{seventy, {}, {}, {}}}));
    const auto pages = f.DeliveredPages(959, 0);
    const Bytes head = {0xA6, 0xA5, 0x92, 0x81, 0, 0, 0, 0, 0xFF, 0x0F, 0, 0, 0};
    EXPECT_EQ(head, Bytes(pages[1].begin(), pages[1].begin() + (long)head.size()));
    const Bytes& p = pages[0];
    // Entry 62 (block 63 -> 4033) straddles: its first four bytes end
    // sector 0's data, the rest and seven more entries begin sector 1's.
    EXPECT_EQ((Bytes{63, 0, 0, 0}), Bytes(p.begin() + 508, p.begin() + 512));
    EXPECT_EQ((Bytes{0xC1, 0x0F, 0, 0, 64, 0, 0, 0}), Bytes(p.begin() + 528, p.begin() + 536));
    EXPECT_EQ((Bytes{70, 0, 0, 0, 0xBA, 0x0F, 0, 0}), Bytes(p.begin() + 580, p.begin() + 588));
    EXPECT_EQ(0x00, p[588]);
    EXPECT_EQ(0xFF, p[512]);
    EXPECT_EQ(0xFF, p[517]);
}

// Block 0 bad (the table still goes to block 0) or more bad blocks than
// the reserve holds fails that socket alone; a later power-up with fewer
// bad blocks keeps nothing of the earlier table.
TEST_F(RbaLge14, SocketFailuresAndRepeatedPowerUp) {
    SetActiveDuts(host, 0xF);
    SchemeFixture f(host, Geo(SchemeGeometries::Large8(968, 960, 8)));
    f.Build(277);
    f.MakeImage();
    ASSERT_FALSE(f.PowerUp({{{9, 33}, {0, 44}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9}}}));
    ASSERT_EQ(2u, host.failures.size());
    EXPECT_EQ(8u, host.failures[0].dutMask);
    EXPECT_TRUE(LogHas(host, "To many bad blocks on Skt1, need:10 blocks"));
    EXPECT_EQ(2u, host.failures[1].dutMask);
    EXPECT_EQ("0 block is bad block on DUT3 \n", host.eventLog.back());
    for (const auto& fl : host.failures) {
        EXPECT_EQ(AlgorithmTypes::READ, fl.op);
        EXPECT_EQ(0u, fl.address);
        EXPECT_EQ(1u, fl.expected);
    }
    auto map = f.TranslateAll();
    EXPECT_EQ(967u, map[0][8]);
    EXPECT_EQ(966u, map[0][32]);
    EXPECT_EQ(966u, map[1][43]);
    EXPECT_EQ(0u, map[1][959]);
    const RbaTable dut2 = DecodeTable(SectorData(f.DeliveredPages(959, 0)[1], 2048), 2048, false);
    EXPECT_EQ((std::vector<std::pair<u32, u32>>{{0, 967}, {44, 966}}), dut2.entries);

    ASSERT_FALSE(f.PowerUp({{{33}, {}, {}, {}}}));
    const RbaTable t = DecodeTable(SectorData(f.DeliveredPages(959, 0)[0], 2048), 2048, false);
    EXPECT_EQ((std::vector<std::pair<u32, u32>>{{33, 967}}), t.entries);
    EXPECT_TRUE(t.zeroFill);
    map = f.TranslateAll();
    EXPECT_EQ(9u, map[0][8]);
    EXPECT_EQ(967u, map[0][32]);
}

TEST_F(RbaLge14, RefusedGeometries) {
    SchemeGeometry narrowSpare = Geo(SchemeGeometries::Large8(4096, 960, 80));
    narrowSpare.spare_size = 32;
    ExpectGeometriesRefused(host, 277, "..\\BBMgr_RBA_LGE14", {
        {"device ending at the reserve", Geo(SchemeGeometries::Large8(960, 960, 8)), "RBA area exceeds device size."},
        {"smaller device", Geo(SchemeGeometries::Small8(512, 500, 8)), "RBA area exceeds device size."},
        {"table longer than the page", Geo(SchemeGeometries::Small8(4096, 960, 63)),
         "Bad block table of 63 entries exceeds the 512-byte main area"},
        {"32 spare bytes for 4 sectors", narrowSpare,
         "Page of 2048 + 32 bytes has no 16 spare bytes per 512-byte sector"},
    });
    // 62 entries fill the 512-byte page to its last byte.
    {
        SchemeFixture f(host, Geo(SchemeGeometries::Small8(4096, 960, 62)));
        EXPECT_NO_THROW(f.Build(277));
    }
}

// Nine host buffers: four maps, four table pages, then the filler page.
TEST_F(RbaLge14, RefusedMapMemory) {
    SchemeFixture f(host, Geo(SchemeGeometries::Small8(4096, 960, 20)));
    host.FailHostMemAfter(2);
    EXPECT_HOST_ERROR(f.Build(277), ERR_ALGO_FAIL, "No enough host memory for the bad block tables");
}

TEST_F(RbaLge14, RefusedFillerPageMemory) {
    SchemeFixture f(host, Geo(SchemeGeometries::Small8(4096, 960, 20)));
    host.FailHostMemAfter(9);
    EXPECT_HOST_ERROR(f.Build(277), ERR_ALGO_FAIL, "No enough space for malloc m_PBankpage.");
}
