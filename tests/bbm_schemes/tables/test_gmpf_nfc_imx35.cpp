// Scheme 220 "Generic MPF NFC BBT ECC" through the scheme interface: the
// partition layout per socket, main and mirror table pages over the four
// sectors with their NFC v2 parity, the read-back at the next detection
// (damaged pages included), the compiled part's entry positions and the
// refusals.
#include <algorithm>
#include <map>
#include <set>

#include "bbm_schemes/tables/BBMgr_GMPF_NFC_IMX35_BBT.h"
#include "ecc/ReedSolomon.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"

using namespace tables_test;

namespace {

constexpr u32 kId = 220;
constexpr u32 D = 32;
const PartitionList kParts = {{0, 11, 9}, {12, 23, 10}, {24, 31, 4}};
// DUT 1 inside the data partitions, DUT 2 the top of the table partition
// and another of the last four blocks, DUT 3 none, DUT 4 both.
const BadLists kBad = {{{3, 4, 15}, {29, 31}, {}, {5, 30}}};

std::map<u32, u32> ModelMap(const PartitionList& parts, const std::vector<u32>& bad, u32 devBlocks,
                            bool table = true) {
    return TablePartitionModel(parts, bad, devBlocks, table);
}

std::vector<SchemeGeometry> Geos() {
    return {SchemeGeometries::X16(D, D, 6), SchemeGeometries::Large8(D, D, 6)};
}

class Imx35 : public PartitionedSchemeTest<kParts> {};
class Imx35X16 : public Imx35 {};

}  // namespace

TEST(Imx35Registry, Row) {
    ExpectRegistryRow(220, "Generic MPF NFC BBT ECC", "..\\BBMgr_GMPF_NFC_IMX35_BBT",
                      &BBMgr_GMPF_NFC_IMX35_BBT::Construct);
}

// Every selected block lands where the model puts it; page 0 of logical
// D-1 and D-2 of each socket carries its table, the signature of the copy,
// version 1 and each sector's parity, 0xFF elsewhere; the mirror lies on
// the good block below the main copy.
TEST_P(Imx35, LayoutAndEachSocketsTablePages) {
    const SchemeGeometry g = GetParam();
    SchemeFixture fx(host, g);
    fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(kBad));
    EXPECT_TRUE(host.failures.empty());
    std::set<u32> selected, want;
    selected = ProgramSelection(host, D);
    for (u32 b = 0; b < 9; ++b) want.insert(b);
    for (u32 b = 12; b < 22; ++b) want.insert(b);
    for (u32 b = 28; b < 32; ++b) want.insert(b);
    EXPECT_EQ(want, selected);

    auto sockets = fx.ProgramAll();
    const bool x16 = g.data_width == 16;
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const auto model = ModelMap(kParts, kBad[d], D);
        const auto& s = sockets[d];
        EXPECT_TRUE(s.rewrites.empty());
        EXPECT_EQ(selected.size() * g.pages_per_block, s.pages.size());
        for (u32 L : selected)
            for (u32 p = 0; p < g.pages_per_block; ++p) {
                auto it = s.pages.find({model.at(L), p});
                ASSERT_NE(it, s.pages.end()) << "block " << L << " page " << p;
                if (p == 0 && L >= D - 2) continue;
                EXPECT_EQ(fx.ImagePage(L, p), it->second.data) << "block " << L << " page " << p;
            }
        for (u32 copy = 0; copy < 2; ++copy) {
            const std::vector<u8>& raw = s.pages.at({model.at(D - 1 - copy), 0}).data;
            const DecodedNfcBbt t = DecodeNfcBbtPage(raw, D, x16);
            EXPECT_EQ(copy ? "1tbB" : "Bbt0", t.signature);
            EXPECT_EQ(1, t.version);
            EXPECT_EQ(std::set<u32>(kBad[d].begin(), kBad[d].end()), t.bad);
            EXPECT_EQ(std::vector<bool>(4, true), t.parityOk);
            EXPECT_TRUE(t.restErased);
            if (!x16 && kBad[d].empty()) {
                // The unmarked sector 0 carries the signature's template
                // parity; the other sectors are erased and so is theirs.
                const std::vector<u8> tmpl =
                    copy ? std::vector<u8>{0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}
                         : std::vector<u8>{0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
                EXPECT_EQ(tmpl, std::vector<u8>(raw.begin() + 519, raw.begin() + 528));
                EXPECT_EQ(std::vector<u8>(9, 0xFF), std::vector<u8>(raw.begin() + 1047, raw.begin() + 1056));
            }
        }
    }
    u32 phys[4];
    fx.scheme()->BlockNumTranslate(D - 1, phys);
    EXPECT_EQ(30u, phys[1]);
    fx.scheme()->BlockNumTranslate(D - 2, phys);
    EXPECT_EQ(28u, phys[1]);
    EXPECT_EQ(31, fx.scheme()->GetPreProgBlock(0, phys));
    EXPECT_TRUE(LogHas(host, "PreProgram (BB-table) Block # 31 "));
    EXPECT_TRUE(LogHas(host, "SKT:1, Blocks mapped 5 --> 6"));
}

// The next detection reads the main tables back; the mirror alone is no
// table; one wrong symbol per sector is corrected, two in a sector make
// the page no table, and that socket fails with 0x4242 among sockets with
// tables; a fresh device in a socket whose previous device had a table
// fails likewise; no table anywhere lets detection fall back.
TEST_P(Imx35, ReadBackRecoversTheTablesAndRefusesDamagedOnes) {
    const SchemeGeometry g = GetParam();
    SchemeFixture fx(host, g);
    fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(kBad));
    auto sockets = fx.ProgramAll();
    const std::vector<u8> expected = fx.BadBlockInfo();
    std::vector<u8> info;
    ASSERT_EQ(1, RunTableDetection(fx.scheme(), sockets, g, info));
    EXPECT_EQ(expected, info);
    EXPECT_TRUE(host.failures.empty());
    EXPECT_TRUE(LogHas(host, "BB-Signature found in device: 3  block: 30  index: 2"));
    EXPECT_TRUE(LogHas(host, "GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#0 Blk#:1c Psize:" +
                                 std::string(g.data_width == 16 ? "400" : "800")));

    auto mirrorOnly = sockets;
    for (int d = 0; d < 4; ++d) mirrorOnly[d].pages.erase({ModelMap(kParts, kBad[d], D).at(D - 1), 0});
    EXPECT_EQ(0, RunTableDetection(fx.scheme(), mirrorOnly, g, info));
    EXPECT_TRUE(host.failures.empty());

    // Flips of raw page bytes of DUT 1's main table (block 31).
    struct Case {
        const char* name;
        std::vector<std::pair<u32, u8>> flips;
        bool readable;
    };
    const Case cases[] = {
        {"an entry byte", {{0, 0xFF}}, true},
        {"a signature bit in each sector's symbol", {{512, 0x01}, {600, 0x80}, {1100, 0x10}, {2000, 0x02}}, true},
        {"two bits of one parity symbol", {{522, 0x03}}, true},
        {"two symbols of sector 0", {{0, 0x01}, {300, 0x01}}, false},
        {"two symbols of sector 3", {{1600, 0x01}, {2100, 0x04}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.failures.clear();
        auto damaged = sockets;
        auto& raw = damaged[0].pages.at({31, 0}).data;
        for (const auto& f : c.flips) raw[f.first] ^= f.second;
        ASSERT_EQ(1, RunTableDetection(fx.scheme(), damaged, g, info));
        if (c.readable) {
            EXPECT_EQ(expected, info);
            EXPECT_TRUE(host.failures.empty());
        } else {
            ASSERT_EQ(1u, host.failures.size());
            EXPECT_EQ(0x1, host.failures[0].dutMask);
            EXPECT_EQ(0x4242u, host.failures[0].address);
            EXPECT_EQ(0, info[3] & 1);
        }
    }

    host.failures.clear();
    auto mixed = sockets;
    mixed[2] = SchemeFixture::Socket{};
    ASSERT_EQ(1, RunTableDetection(fx.scheme(), mixed, g, info));
    ASSERT_EQ(1u, host.failures.size());
    EXPECT_EQ(0x4, host.failures[0].dutMask);
    EXPECT_EQ(0x4242u, host.failures[0].address);

    host.failures.clear();
    std::array<SchemeFixture::Socket, 4> fresh;
    EXPECT_EQ(0, RunTableDetection(fx.scheme(), fresh, g, info));
    EXPECT_TRUE(host.failures.empty());
}

INSTANTIATE_TEST_SUITE_P(Geometries, Imx35, ::testing::ValuesIn(Geos()),
                         GeometryTestName);

// The compiled part (4096 blocks of 1024 + 32 words): bad block 2048 is the
// first data byte of sector 1, 4095 its last, in the target's byte order.
TEST_F(Imx35X16, CompiledPartEntriesLieInSectorOne) {
    constexpr u32 N = 4096;
    const SchemeGeometry g = SchemeGeometries::X16(N, 24, 8);
    const PartitionList parts = {{0, 11, 9}, {4088, 4095, 4}};
    SetPartitions(host, parts);
    SchemeFixture fx(host, g);
    fx.Build(kId);
    const BadLists bad = {{{2048, 4000, 4094}, {}, {7, 2047}, {}}};
    ASSERT_FALSE(fx.PowerUp(bad));
    EXPECT_TRUE(host.failures.empty());
    ImagePageInfo slice = fx.WholeSlice();
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
    fx.scheme()->PageDataGet(N - 1, 0, mode, data, slice);
    ASSERT_EQ(BadBlockMgr::DATA_MODE_PER_DUT, mode);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const std::vector<u8> raw(data[d], data[d] + g.PageBytes());
        const DecodedNfcBbt t = DecodeNfcBbtPage(raw, N, true);
        EXPECT_EQ("Bbt0", t.signature);
        EXPECT_EQ(std::set<u32>(bad[d].begin(), bad[d].end()), t.bad);
        EXPECT_EQ(std::vector<bool>(4, true), t.parityOk);
        EXPECT_TRUE(t.restErased);
    }
    // Target byte 528 is the device's byte 529 on the x16 bus.
    EXPECT_EQ(0xFC, data[0][529]);
    EXPECT_EQ(0x3F, data[2][510]);  // block 2047: byte 511, bits 6-7
    u32 phys[4];
    fx.scheme()->BlockNumTranslate(N - 1, phys);
    EXPECT_EQ(4095u, phys[0]);
    fx.scheme()->BlockNumTranslate(N - 2, phys);
    EXPECT_EQ(4093u, phys[0]);
}

// The table lists the very block it was read from: not reported; the
// debug level (1 when absent) decides the block's selections.
TEST_F(Imx35X16, TableListingItsOwnBlock) {
    const SchemeGeometry g = SchemeGeometries::Large8(D, D, 6);
    for (int level : {-1, 2, 0}) {
        SCOPED_TRACE(level);
        if (level >= 0) host.SetOption("Debug Messages in Eventlog", (u32)level);
        SchemeFixture fx(host, g);
        fx.Build(kId);
        ASSERT_FALSE(fx.PowerUp(BadLists{}));
        auto sockets = fx.ProgramAll();
        auto& raw = sockets[2].pages.at({31, 0}).data;
        raw[7] &= 0x3F;  // block 31 bad in DUT 3's table
        calc_ecc(raw.data(), raw.data() + 512);
        host.SetBlockEnabled(BLK_LIST_PROGRAM, 31, level == 2 ? false : true);
        host.SetBlockEnabled(BLK_LIST_ERASE, 31, level == 2 ? false : true);
        std::vector<u8> info;
        ASSERT_EQ(1, RunTableDetection(fx.scheme(), sockets, g, info));
        EXPECT_EQ(0, info[31]);
        EXPECT_EQ(level != -1, host.BlockEnabled(BLK_LIST_PROGRAM, 31));
        EXPECT_EQ(level != -1, host.BlockEnabled(BLK_LIST_ERASE, 31));
        EXPECT_EQ(level == -1, LogHas(host, "BBmark found: s:2 b:31 i:3 ofst:7, Disabling Erase & Program for BBTABLE block."));
        EXPECT_EQ(level == 2, LogHas(host, "BBmark found: s:2 b:31 i:3 ofst:7, Enabling Erase & Program for BBTABLE block."));
        host.eventLog.clear();
    }
}

// "BBT Enabled" 1: the image brings its tables; the table partition is
// placed like the others and no page is built.
TEST_F(Imx35X16, ImageWithItsOwnTables) {
    host.SetOption("BBT Enabled", 1);
    const SchemeGeometry g = SchemeGeometries::X16(D, D, 6);
    SchemeFixture fx(host, g);
    fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(kBad));
    for (u32 b = 24; b < 28; ++b) EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, b)) << b;
    EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 31));
    auto sockets = fx.ProgramAll();
    for (int d = 0; d < 4; ++d) {
        const auto model = ModelMap(kParts, kBad[d], D, false);
        for (const auto& kv : model) {
            auto it = sockets[d].pages.find({kv.second, 0});
            ASSERT_NE(it, sockets[d].pages.end());
            EXPECT_EQ(fx.ImagePage(kv.first, 0), it->second.data);
        }
    }
}

TEST_F(Imx35X16, Refusals) {
    struct Case {
        const char* name;
        SchemeGeometry geo;
        PartitionList parts;
        u32 cls;
        const char* msg;
    };
    const Case cases[] = {
        {"end at the device's block count", SchemeGeometries::X16(D), {{0, 11, 9}, {12, 32, 10}},
         ERR_ALGO_FAIL, "Partition End Address exceeds device size."},
        {"length above the size", SchemeGeometries::X16(D), {{0, 11, 13}, {12, 31, 10}}, ERR_ALGO_FAIL,
         "Partition length exceeds partition size."},
        {"overlap", SchemeGeometries::X16(D), {{0, 12, 9}, {12, 31, 10}}, ERR_ALGO_FAIL, "Partition overlap."},
        {"512-byte pages", SchemeGeometries::Small8(D), kParts, ERR_ALGO_UNSUPPORTED,
         "The BB-table needs pages of 2112 bytes."},
        {"more than 8192 blocks", SchemeGeometries::Large8(8193, 24), {{0, 11, 9}, {12, 8192, 10}},
         ERR_ALGO_UNSUPPORTED, "The BB-table entries of this device do not fit in one page."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPartitions(host, c.parts);
        const size_t mem = host.HostMemOutstanding();
        {
            SchemeFixture fx(host, c.geo);
            EXPECT_HOST_ERROR(fx.Build(kId), c.cls, c.msg);
        }
        EXPECT_EQ(mem, host.HostMemOutstanding());
    }
    // 8192 blocks fit the four sectors.
    SetPartitions(host, {{0, 11, 9}, {12, 8191, 10}});
    SchemeFixture fx(host, SchemeGeometries::Large8(8192, 24));
    EXPECT_NO_THROW(fx.Build(kId));
}
