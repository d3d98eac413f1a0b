// Scheme 173 "Generic MPF NFC_IMX_ECC & BBT" (and id 270) through the scheme
// interface: the partition layout per socket, the linear table page with
// its NFC v1 codes, its read-back at the next detection (damaged pages
// included), and the refusals.
#include <algorithm>
#include <map>
#include <set>

#include "bbm_schemes/tables/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"

using namespace tables_test;

namespace {

constexpr u32 kId = 173;
constexpr u32 D = 32;

// Two data partitions and the table partition at the top, whose data reach
// the last block: the table is written.
const PartitionList kParts = {{0, 11, 9}, {12, 23, 10}, {24, 31, 8}};
// DUT 1 and DUT 4 inside the data partitions, DUT 2 none, DUT 3 in the
// second one.
const BadLists kBad = {{{3, 4, 15}, {}, {20}, {5, 13}}};
const std::vector<u8> kHeader = {'B', 'b', 't', '0', 0x01, 0xFF};

// Independent model: a data partition's blocks go to its good blocks in
// order; the table partition keeps its blocks but D-1, which goes to its
// top good block.
std::map<u32, u32> ModelMap(const PartitionList& parts, const std::vector<u32>& bad) {
    std::set<u32> badSet(bad.begin(), bad.end());
    std::map<u32, u32> m;
    for (size_t p = 0; p < parts.size(); ++p) {
        u32 s, e, l;
        std::tie(s, e, l) = parts[p];
        std::vector<u32> good;
        for (u32 b = s; b <= e; ++b)
            if (!badSet.count(b)) good.push_back(b);
        if (p + 1 < parts.size()) {
            for (u32 i = 0; i < l; ++i) m[s + i] = good.at(i);
        } else {
            for (u32 i = 0; i + 1 < good.size(); ++i) m[s + i] = good[i];
            m[D - 1] = good.back();
        }
    }
    return m;
}

size_t CountFailures(const SimHost& h, u8 mask) {
    return std::count_if(h.failures.begin(), h.failures.end(),
                         [&](const SimHost::Failure& f) { return f.dutMask == mask; });
}

class ImxNfc : public PartitionedSchemeTest<kParts> {
protected:
    // The image with the table placeholder in page 0 of its last block.
    static void PlaceHeader(SchemeFixture& fx) {
        std::vector<u8>& img = fx.MutableImage();
        const SchemeGeometry& g = fx.geometry();
        std::copy(kHeader.begin(), kHeader.end(),
                  img.begin() + (size_t)(D - 1) * g.pages_per_block * g.PageBytes());
    }
};

class ImxNfcX16 : public ImxNfc {};

}  // namespace

TEST(ImxNfcRegistry, TwoIdsOneClass) {
    ExpectRegistryRow(173, "Generic MPF NFC_IMX_ECC & BBT", "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT",
                      &BBMgr_GMPF_NFC_IMX_ECC_BBT::Construct);
    ExpectRegistryRow(270, "Generic MPF IMX27 BBT", "..\\BBMgr_GMPF_NFC_IMX27_BBT",
                      &BBMgr_GMPF_NFC_IMX_ECC_BBT::Construct);
}

// Every selected block lands where the model puts it on each socket, and
// page 0 of the table block carries that socket's table with its codes,
// the rest of the image's page behind it.
TEST_P(ImxNfc, LayoutAndEachSocketsTablePage) {
    const SchemeGeometry g = GetParam();
    SchemeFixture fx(host, g);
    PlaceHeader(fx);
    fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(kBad));
    EXPECT_TRUE(host.failures.empty());
    std::set<u32> selected, want;
    selected = ProgramSelection(host, D);
    for (u32 b = 0; b < 9; ++b) want.insert(b);
    for (u32 b = 12; b < 22; ++b) want.insert(b);
    for (u32 b = 24; b < 32; ++b) want.insert(b);
    EXPECT_EQ(want, selected);

    auto sockets = fx.ProgramAll();
    const u32 T = g.page_size / 4;
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const auto model = ModelMap(kParts, kBad[d]);
        const auto& s = sockets[d];
        EXPECT_TRUE(s.rewrites.empty());
        EXPECT_EQ(selected.size() * g.pages_per_block, s.pages.size());
        for (u32 L : selected) {
            for (u32 p = 0; p < g.pages_per_block; ++p) {
                auto it = s.pages.find({model.at(L), p});
                ASSERT_NE(it, s.pages.end()) << "block " << L << " page " << p;
                if (L == D - 1 && p == 0) continue;
                EXPECT_EQ(fx.ImagePage(L, p), it->second.data) << "block " << L << " page " << p;
            }
        }
        const ImxTable t = DecodeImxPage(s.pages.at({model.at(D - 1), 0}).data,
                                         fx.ImagePage(D - 1, 0), g.data_width == 16, T);
        EXPECT_EQ("Bbt0", t.signature);
        EXPECT_EQ(1, t.version);
        EXPECT_EQ(0xFF, t.after);
        EXPECT_EQ(std::set<u32>(kBad[d].begin(), kBad[d].end()), t.bad);
        EXPECT_TRUE(t.code512Ok);
        EXPECT_TRUE(t.code3Ok);
        EXPECT_TRUE(t.restIsImage);
    }
    u32 phys[4];
    fx.scheme()->BlockNumTranslate(D - 1, phys);
    EXPECT_EQ(31u, phys[0]);
    EXPECT_EQ(31, fx.scheme()->GetPreProgBlock(0, phys));
    EXPECT_TRUE(LogHas(host, "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 31 "));
}

// The next detection reads the tables back: the bad blocks written, from
// page 0 of the last four blocks. A page its codes can mend reads as
// written; one they cannot is no table, and a socket without a table
// among sockets with one fails with 0x4242 (also when its previous device
// had one); no table anywhere lets detection fall back.
TEST_P(ImxNfc, ReadBackRecoversTheTablesAndRefusesDamagedOnes) {
    const SchemeGeometry g = GetParam();
    SchemeFixture fx(host, g);
    PlaceHeader(fx);
    fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(kBad));
    auto sockets = fx.ProgramAll();
    const std::vector<u8> expected = fx.BadBlockInfo();
    const u32 T = g.page_size / 4;
    const bool x16 = g.data_width == 16;

    std::vector<u8> info;
    std::vector<std::pair<int, int>> asked;
    ASSERT_EQ(1, RunTableDetection(fx.scheme(), sockets, g, info, &asked));
    EXPECT_EQ(expected, info);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{28, 0}, {29, 0}, {30, 0}, {31, 0}}), asked);
    EXPECT_TRUE(host.failures.empty());
    EXPECT_TRUE(LogHas(host, "GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#0 " +
                                 [&] { char b[16]; snprintf(b, sizeof b, "%x", g.page_size); return std::string(b); }()));

    // Flips of (page byte as the target reads it, bit) on DUT 1's table.
    struct Case {
        const char* name;
        std::vector<std::pair<u32, u32>> flips;
        bool readable;
    };
    const bool dataCode = T + 6 >= 512;  // the code of bytes 0-511 can be checked
    std::vector<Case> cases = {
        {"one signature bit", {{T + 1, 3}}, true},
        {"two signature bits", {{T, 0}, {T + 2, 7}}, false},
    };
    if (dataCode) {
        cases.push_back({"one entry bit", {{0, 6}}, true});
        cases.push_back({"two entry bits", {{0, 6}, {1, 2}}, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.failures.clear();
        auto damaged = sockets;
        auto& raw = damaged[0].pages.at({31, 0}).data;
        for (const auto& f : c.flips) raw[x16 ? f.first ^ 1 : f.first] ^= (u8)(1u << f.second);
        ASSERT_EQ(1, RunTableDetection(fx.scheme(), damaged, g, info));
        if (c.readable) {
            EXPECT_EQ(expected, info);
            EXPECT_TRUE(host.failures.empty());
        } else {
            ASSERT_EQ(1u, host.failures.size());
            EXPECT_EQ(0x1, host.failures[0].dutMask);
            EXPECT_EQ(0x4242u, host.failures[0].address);
            EXPECT_EQ(1, host.failures[0].expected);
            EXPECT_EQ(0, info[3] & 1);
        }
    }

    // A fresh device in DUT 1, whose previous device had a table.
    host.failures.clear();
    auto mixed = sockets;
    mixed[0] = SchemeFixture::Socket{};
    ASSERT_EQ(1, RunTableDetection(fx.scheme(), mixed, g, info));
    ASSERT_EQ(1u, CountFailures(host, 0x1));
    EXPECT_EQ(AlgorithmTypes::READ, host.failures[0].op);
    EXPECT_EQ(0x4242u, host.failures[0].address);
    EXPECT_TRUE(LogHas(host, "Fresh and Reprogram devices are mixed 3"));
    std::vector<u8> want = expected;
    for (auto& b : want) b &= (u8)~0x1;
    EXPECT_EQ(want, info);

    // All four fresh: no table, nobody failed.
    host.failures.clear();
    std::array<SchemeFixture::Socket, 4> fresh;
    EXPECT_EQ(0, RunTableDetection(fx.scheme(), fresh, g, info));
    EXPECT_TRUE(host.failures.empty());
}

INSTANTIATE_TEST_SUITE_P(Geometries, ImxNfc, ::testing::ValuesIn(SchemeGeometries::All(D, D, 6)),
                         GeometryTestName);

// A table byte 0x42 marks fields 1 and 2 of its four blocks bad; a table
// that lists the very block it was read from does not report it, and the
// debug level decides that block's selections: 1 off, 2 and up on, 0 as
// it was.
TEST_F(ImxNfcX16, TableBytesAndTheTableBlockListedBad) {
    const SchemeGeometry g = SchemeGeometries::Small8(D, D, 6);
    for (u32 level : {1u, 2u, 0u}) {  // 0 last: the level is the module's
        SCOPED_TRACE("debug level " + std::to_string(level));
        host.SetOption("Debug Messages in Eventlog", level);
        SchemeFixture fx(host, g);
        PlaceHeader(fx);
        fx.Build(kId);
        ASSERT_FALSE(fx.PowerUp(BadLists{}));
        auto sockets = fx.ProgramAll();
        auto& raw = sockets[2].pages.at({31, 0}).data;
        raw[1] = 0x42;        // blocks 5 and 6 bad, 4 and 7 good
        raw[7] = 0x3F;        // block 31, the table's own block
        host.SetBlockEnabled(BLK_LIST_PROGRAM, 31, level != 2);
        host.SetBlockEnabled(BLK_LIST_ERASE, 31, level != 2);
        std::vector<u8> info;
        ASSERT_EQ(1, RunTableDetection(fx.scheme(), sockets, g, info));
        EXPECT_EQ(0x4, info[5]);
        EXPECT_EQ(0x4, info[6]);
        EXPECT_EQ(0, info[4]);
        EXPECT_EQ(0, info[7]);
        EXPECT_EQ(0, info[31]);
        EXPECT_EQ(level != 1, host.BlockEnabled(BLK_LIST_PROGRAM, 31));
        EXPECT_EQ(level != 1, host.BlockEnabled(BLK_LIST_ERASE, 31));
        EXPECT_EQ(level == 1, LogHas(host, "BBmark found: s:2 b:31 i:3, Disabling Erase & Program for BBTABLE block."));
        EXPECT_EQ(level == 2, LogHas(host, "BBmark found: s:2 b:31 i:3, Enabling Erase & Program for BBTABLE block."));
        EXPECT_EQ(level == 2, LogHas(host, "BB-Signature found in device: 2  block: 31  index: 3"));
        host.eventLog.clear();
    }
}

// The table partition's top blocks bad: the table block goes to its top
// good block (the log names it), the shortage fails that socket; a table
// partition of one block fails every socket; data that stop short of the
// last block leave the table unwritten.
TEST_F(ImxNfcX16, TablePartitionPlacement) {
    const SchemeGeometry g = SchemeGeometries::X16(D, D, 6);
    {
        SchemeFixture fx(host, g);
        PlaceHeader(fx);
        fx.Build(kId);
        ASSERT_FALSE(fx.PowerUp(BadLists{{{}, {31, 30}, {}, {}}}));
        EXPECT_TRUE(LogHas(host, "Mapped socket: 3  BB/PP-table blocks to: 29 "));
        EXPECT_TRUE(LogHas(host, "Not enough blocks in partition 2 on DUT3 \n"));
        ASSERT_EQ(1u, host.failures.size());
        EXPECT_EQ(0x2, host.failures[0].dutMask);
        u32 phys[4];
        fx.scheme()->BlockNumTranslate(D - 1, phys);
        EXPECT_EQ((std::vector<u32>{31, 29, 31, 31}), std::vector<u32>(phys, phys + 4));
        fx.scheme()->BlockNumTranslate(24, phys);
        EXPECT_EQ(24u, phys[1]);
    }
    host.failures.clear();
    {
        SetPartitions(host, {{0, 23, 20}, {31, 31, 1}});
        SchemeFixture fx(host, g);
        PlaceHeader(fx);
        fx.Build(kId);
        fx.PowerUp(BadLists{});
        EXPECT_EQ(4u, host.failures.size());
        for (const auto& f : host.failures) {
            EXPECT_EQ(0x4444, f.expected);
            EXPECT_EQ(0u, f.address);
        }
        EXPECT_TRUE(LogHas(host, "Too many bad (0) blocks in partition 1 on DUT4"));
        EXPECT_TRUE(LogHas(host, "Too many bad (0) blocks in partition 1 on DUT1"));
    }
    host.failures.clear();
    {
        SetPartitions(host, {{0, 11, 9}, {12, 31, 10}});
        SchemeFixture fx(host, g);
        fx.Build(kId);
        ASSERT_FALSE(fx.PowerUp(kBad));
        EXPECT_FALSE(host.BlockEnabled(BLK_LIST_PROGRAM, 31));
        auto sockets = fx.ProgramAll();
        for (int d = 0; d < 4; ++d)
            for (const auto& pg : sockets[d].pages) {
                EXPECT_NE(31u, pg.first.first);
                EXPECT_NE(31u, pg.second.logical_block);
            }
        EXPECT_TRUE(host.failures.empty());
    }
}

// An image without the placeholder in page 0 of its last block is refused
// when that page is asked for.
TEST_F(ImxNfcX16, ImageWithoutTheTablePlaceholder) {
    SchemeFixture fx(host, SchemeGeometries::Large8(D, D, 6));
    fx.MakeImage();
    fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(kBad));
    EXPECT_HOST_ERROR(fx.ProgramAll(), ERR_ALGO_UNSUPPORTED, "Bbt0 Signature not found in image.bin");
    EXPECT_TRUE(LogHas(host, "BB-TABLE not found in image.bin - 0"));
}

// Options and geometries the scheme cannot serve: its errors, never a
// crash or a table that overwrites its signature.
TEST_F(ImxNfcX16, Refusals) {
    struct Case {
        const char* name;
        SchemeGeometry geo;
        PartitionList parts;
        std::vector<std::pair<const char*, u32>> options;
        u32 cls;
        const char* msg;
    };
    const Case cases[] = {
        {"end at the device's block count", SchemeGeometries::X16(D), {{0, 11, 9}, {12, 32, 10}}, {},
         ERR_ALGO_FAIL, "Partition End Address exceeds device size."},
        {"end below start", SchemeGeometries::X16(D), {{0, 11, 9}, {20, 12, 1}}, {}, ERR_ALGO_FAIL,
         "Partition Start address exceeds end address."},
        {"partition 2 unused, 3 used", SchemeGeometries::X16(D),
         {{0, 11, 9}, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {12, 31, 20}}, {}, ERR_ALGO_FAIL,
         "Partition overlap."},
        {"more blocks than the x16 table holds", SchemeGeometries::X16(1025, 32), {{0, 11, 9}, {12, 1024, 10}},
         {}, ERR_ALGO_UNSUPPORTED, "The BB-table of this device does not fit in the table bytes of one page."},
        {"more blocks than the small-page table holds", SchemeGeometries::Small8(513, 32), {{0, 11, 9}, {12, 512, 10}},
         {}, ERR_ALGO_UNSUPPORTED, "The BB-table of this device does not fit in the table bytes of one page."},
        {"marker offset on the end code", SchemeGeometries::Large8(D), kParts,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}}, ERR_ALGO_FAIL, nullptr},
        {"marker offset past the spare area", SchemeGeometries::Small8(D), kParts,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 16}}, ERR_ALGO_FAIL, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPartitions(host, c.parts);
        for (const auto& o : c.options) host.SetOption(o.first, o.second);
        const size_t mem = host.HostMemOutstanding();
        {
            SchemeFixture fx(host, c.geo);
            if (c.msg)
                EXPECT_HOST_ERROR(fx.Build(kId), c.cls, c.msg);
            else
                EXPECT_HOST_ERROR_CHECKED_(fx.Build(kId), c.cls, {});
        }
        EXPECT_EQ(mem, host.HostMemOutstanding());
        for (const auto& o : c.options) host.SetOption(o.first, 0);
    }
}

// The special mark array by bus and page size.
TEST_F(ImxNfcX16, SpecialMarkArray) {
    struct Case {
        SchemeGeometry geo;
        std::vector<std::pair<u32, u16>> codes;
    };
    const Case cases[] = {
        {SchemeGeometries::Small8(D), {{5, 3}}},
        {SchemeGeometries::Large8(D), {{0, 3}}},
        {SchemeGeometries::X16(D), {{0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.geo.name);
        SchemeFixture fx(host, c.geo);
        fx.Build(kId);
        ASSERT_TRUE(fx.scheme()->HasSpecialBBmark());
        const u16* a = fx.scheme()->GetSpecialBBmark();
        std::vector<u16> want(64, 0);
        want[63] = 15;
        for (const auto& k : c.codes) want[k.first] = k.second;
        EXPECT_EQ(want, std::vector<u16>(a, a + 64));
    }
}
