// Scheme 252 "Generic MPF NFC IMX25 BBT" through the scheme interface: the
// partition layout and the four table blocks on the device's top good
// blocks per socket, main and mirror table pages with the Reed-Solomon
// sector parity, the read-back at the next detection (damaged pages
// included) and the refusals.
#include <map>
#include <random>
#include <set>

#include "bbm_schemes/tables/BBMgr_GMPF_NFC_IMX25_BBT.h"
#include "ecc/ReedSolomon.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"
#include "tests/support/ByteOrder.h"

using namespace tables_test;

namespace {

constexpr u32 kId = 252;
constexpr u32 D = 32;
const PartitionList kParts = {{0, 11, 9}, {12, 23, 10}, {24, 31, 2}};
// DUT 1 inside the data partitions, DUT 2 the top block and another of the
// last four, DUT 3 none, DUT 4 both.
const BadLists kBad = {{{3, 4, 15}, {29, 31}, {}, {5, 30}}};

// Independent model: a data partition's Length blocks on its good blocks in
// order; logical D-1 .. D-4 on the device's good blocks from the top down.
std::map<u32, u32> Model(const PartitionList& parts, const std::vector<u32>& bad, u32 devBlocks) {
    const std::set<u32> badSet(bad.begin(), bad.end());
    std::map<u32, u32> m;
    for (size_t p = 0; p + 1 < parts.size(); ++p) {
        u32 s, e, l;
        std::tie(s, e, l) = parts[p];
        for (u32 b = s, i = 0; i < l; ++b)
            if (!badSet.count(b)) m[s + i++] = b;
    }
    for (u32 b = devBlocks, i = 0; i < 4;)
        if (!badSet.count(--b)) m[devBlocks - 1 - i++] = b;
    return m;
}

std::vector<SchemeGeometry> Geos() { return SchemeGeometries::All(D, D, 6); }

class Imx25 : public PartitionedSchemeTest<kParts> {};
class Imx25Cases : public Imx25 {};

const std::vector<u8> kTemplateMain = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
const std::vector<u8> kTemplateMirror = {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};

}  // namespace

TEST(Imx25Registry, Row) {
    ExpectRegistryRow(252, "Generic MPF NFC IMX25 BBT", "..\\BBMgr_GMPF_NFC_IMX25_BBT",
                      &BBMgr_GMPF_NFC_IMX25_BBT::Construct);
}

// Every selected block lands where the model puts it; page 0 of logical
// D-1 and D-2 carries the socket's table with the copy's signature and a
// sound parity on every sector; their other pages are erased on every
// socket.
TEST_P(Imx25, LayoutAndEachSocketsTablePages) {
    const SchemeGeometry g = GetParam();
    SchemeFixture fx(host, g);
    fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(kBad));
    EXPECT_TRUE(host.failures.empty());
    std::set<u32> selected, want;
    selected = ProgramSelection(host, D);
    for (u32 b = 0; b < 9; ++b) want.insert(b);
    for (u32 b = 12; b < 22; ++b) want.insert(b);
    for (u32 b = 28; b < 32; ++b) want.insert(b);  // four blocks whatever the Length
    EXPECT_EQ(want, selected);

    auto sockets = fx.ProgramAll();
    const bool x16 = g.data_width == 16;
    const std::vector<u8> erased(g.PageBytes(), 0xFF);
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const auto model = Model(kParts, kBad[d], D);
        const auto& s = sockets[d];
        EXPECT_TRUE(s.rewrites.empty());
        EXPECT_EQ(selected.size() * g.pages_per_block, s.pages.size());
        for (u32 L : selected)
            for (u32 p = 0; p < g.pages_per_block; ++p) {
                auto it = s.pages.find({model.at(L), p});
                ASSERT_NE(it, s.pages.end()) << "block " << L << " page " << p;
                if (L + 2 >= D) {
                    if (p) {
                        EXPECT_EQ(erased, it->second.data) << "block " << L << " page " << p;
                    }
                    continue;
                }
                EXPECT_EQ(fx.ImagePage(L, p), it->second.data) << "block " << L << " page " << p;
            }
        for (u32 copy = 0; copy < 2; ++copy) {
            const std::vector<u8>& raw = s.pages.at({model.at(D - 1 - copy), 0}).data;
            const DecodedNfcBbt t = DecodeNfcBbtPage(raw, D, x16);
            EXPECT_EQ(copy ? "1tbB" : "Bbt0", t.signature);
            EXPECT_EQ(1, t.version);
            EXPECT_EQ(std::set<u32>(kBad[d].begin(), kBad[d].end()), t.bad);
            EXPECT_EQ(std::vector<bool>(g.PageBytes() / 528, true), t.parityOk);
            EXPECT_TRUE(t.restErased);
            if (!x16 && kBad[d].empty()) {
                EXPECT_EQ(copy ? kTemplateMirror : kTemplateMain,
                          std::vector<u8>(raw.begin() + 519, raw.begin() + 528));
            }
            // 32 blocks: sector 1 is not coded.
            if (raw.size() >= 1056) {
                EXPECT_EQ(std::vector<u8>(9, 0xFF), std::vector<u8>(raw.begin() + 1047, raw.begin() + 1056));
            }
        }
    }
    u32 phys[4];
    fx.scheme()->BlockNumTranslate(D - 4, phys);
    EXPECT_EQ((std::array<u32, 4>{28, 26, 28, 27}), (std::array<u32, 4>{phys[0], phys[1], phys[2], phys[3]}));
    EXPECT_EQ(0u, fx.scheme()->GetNumBlocksPreProg());
    EXPECT_EQ(31, fx.scheme()->GetPreProgBlock(0, phys));
    EXPECT_EQ(30u, phys[1]);
}

// The next detection reads the main tables back; the mirror alone is no
// table; corrupted pages of one socket (a seeded, repeatable set) never
// give a bad block outside the device, and a page the parity cannot
// correct is no table there: that socket fails with 0x4242, the others
// keep their entries; no table anywhere lets detection fall back.
TEST_P(Imx25, ReadBackRecoversTheTablesAndRefusesDamagedOnes) {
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

    auto mirrorOnly = sockets;
    for (int d = 0; d < 4; ++d) mirrorOnly[d].pages.erase({Model(kParts, kBad[d], D).at(D - 1), 0});
    EXPECT_EQ(0, RunTableDetection(fx.scheme(), mirrorOnly, g, info));
    EXPECT_TRUE(host.failures.empty());

    // DUT 1's main table lies on block 31.
    const std::vector<u8> sound = sockets[0].pages.at({31, 0}).data;
    const size_t n = sound.size();
    std::mt19937 rng(252);
    struct Case {
        std::string name;
        std::vector<u8> page;
        bool readable;  // read as written
    };
    std::vector<Case> cases;
    auto flipped = [&](std::vector<std::pair<u32, u8>> f) {
        std::vector<u8> p = sound;
        for (const auto& x : f) p[x.first] ^= x.second;
        return p;
    };
    cases.push_back({"two bits of an entry byte", flipped({{2, 0x03}}), true});
    cases.push_back({"a signature byte", flipped({{513, 0x40}}), true});
    cases.push_back({"a parity byte", flipped({{524, 0x11}}), true});
    cases.push_back({"two symbols of sector 0", flipped({{0, 0x01}, {300, 0x01}}), false});
    cases.push_back({"signature and version", flipped({{512, 0x01}, {516, 0x80}}), false});
    cases.push_back({"the mirror's page", sockets[0].pages.at({30, 0}).data, false});
    cases.push_back({"another socket's page", sockets[3].pages.at({31, 0}).data, false});
    cases.push_back({"an image page", fx.ImagePage(3, 1), false});
    // A page with every entry bad and a sound parity: entries past the
    // device are never reported.
    {
        std::vector<u8> p = sound;
        if (g.data_width == 16)
            SwapBytePairs(p.data(), n);
        for (u32 i = 0; i < 512; ++i) p[i] = 0;
        if (g.data_width == 16)
            SwapBytePairs(p.data(), n);
        for (u32 s = 0; 528 * (s + 1) <= n; ++s) calc_ecc(p.data() + 528 * s, p.data() + 528 * s + 512);
        cases.push_back({"every entry bad", p, false});
    }
    for (int i = 0; i < 6; ++i) {
        std::vector<u8> p(n);
        for (auto& b : p) b = (u8)rng();
        cases.push_back({"random page " + std::to_string(i), p, false});
        std::vector<u8> q = sound;
        for (int k = 0; k < 3; ++k) q[rng() % n] ^= (u8)(1u << (rng() % 8));
        cases.push_back({"three random flips " + std::to_string(i), q, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.failures.clear();
        auto damaged = sockets;
        damaged[0].pages.at({31, 0}).data = c.page;
        ASSERT_EQ(1, RunTableDetection(fx.scheme(), damaged, g, info));
        ASSERT_EQ(D, info.size());
        for (u32 b = 0; b < D; ++b) {
            EXPECT_EQ(expected[b] & 0xE, info[b] & 0xE) << "sound sockets, block " << b;
        }
        if (c.readable) {
            EXPECT_EQ(expected, info);
            EXPECT_TRUE(host.failures.empty());
        } else if (!host.failures.empty()) {
            ASSERT_EQ(1u, host.failures.size());
            EXPECT_EQ(0x1, host.failures[0].dutMask);
            EXPECT_EQ(0x4242u, host.failures[0].address);
        } else {
            // Some damage still reads as a table (a flip the parity
            // corrects, or "every entry bad" read as written): its entries
            // stay inside the device and the table block is not reported.
            EXPECT_EQ(0, info[31] & 1);
        }
    }

    host.failures.clear();
    std::array<SchemeFixture::Socket, 4> fresh;
    EXPECT_EQ(0, RunTableDetection(fx.scheme(), fresh, g, info));
    EXPECT_TRUE(host.failures.empty());
}

INSTANTIATE_TEST_SUITE_P(Geometries, Imx25, ::testing::ValuesIn(Geos()), GeometryTestName);

// The table lists the block it was read from: not reported, and that block
// is enabled for erase and program.
TEST_F(Imx25Cases, TableListingItsOwnBlockKeepsItSelected) {
    const SchemeGeometry g = SchemeGeometries::Large8(D, D, 6);
    SchemeFixture fx(host, g);
    fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(BadLists{}));
    auto sockets = fx.ProgramAll();
    auto& raw = sockets[2].pages.at({31, 0}).data;
    raw[7] &= 0x3F;  // block 31 bad in DUT 3's table
    calc_ecc(raw.data(), raw.data() + 512);
    host.SetBlockEnabled(BLK_LIST_PROGRAM, 31, false);
    host.SetBlockEnabled(BLK_LIST_ERASE, 31, false);
    std::vector<u8> info;
    ASSERT_EQ(1, RunTableDetection(fx.scheme(), sockets, g, info));
    EXPECT_EQ(0, info[31]);
    EXPECT_TRUE(host.BlockEnabled(BLK_LIST_PROGRAM, 31));
    EXPECT_TRUE(host.BlockEnabled(BLK_LIST_ERASE, 31));
}

// Placement of the four table blocks, and the sockets that cannot hold
// them: each fails alone with 0x4444.
TEST_F(Imx25Cases, TableBlocksOnTheTopGoodBlocks) {
    struct Case {
        const char* name;
        PartitionList parts;
        BadLists bad;
        std::array<std::vector<u32>, 4> phys;  // D-1 .. D-4 per DUT, empty: failed
        std::vector<std::string> lines;  // the failures posted, in DUT order
    };
    const Case cases[] = {
        {"D-1 and D-3 bad", kParts, {{{31, 29}, {}, {}, {}}},
         {{{30, 28, 27, 26}, {31, 30, 29, 28}, {31, 30, 29, 28}, {31, 30, 29, 28}}}, {}},
        // One bad block in a table partition of four blocks: a candidate
        // below its Start is another partition's block.
        {"four-block table partition with a bad block", {{0, 11, 9}, {12, 27, 10}, {28, 31, 2}},
         {{{}, {30}, {}, {}}}, {{{31, 30, 29, 28}, {}, {31, 30, 29, 28}, {31, 30, 29, 28}}},
         {"Too many bad (1) blocks in part 2 on DUT3"}},
        {"three-block table partition", {{0, 11, 9}, {12, 28, 10}, {29, 31, 2}}, {{{}, {}, {}, {}}},
         {{{}, {}, {}, {}}},
         {"Too many bad (0) blocks in part 2 on DUT4", "Too many bad (0) blocks in part 2 on DUT3",
          "Too many bad (0) blocks in part 2 on DUT2", "Too many bad (0) blocks in part 2 on DUT1"}},
        // More than four bad blocks above a table block.
        {"five bad blocks at the top", {{0, 11, 9}, {12, 31, 2}}, {{{}, {}, {27, 28, 29, 30, 31}, {}}},
         {{{31, 30, 29, 28}, {31, 30, 29, 28}, {}, {31, 30, 29, 28}}},
         {"Too many bad (5) blocks in part 1 on DUT2"}},
    };
    const SchemeGeometry g = SchemeGeometries::Large8(D, D, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.failures.clear();
        SetPartitions(host, c.parts);
        SchemeFixture fx(host, g);
        fx.Build(kId);
        host.eventLog.clear();
        fx.PowerUp(c.bad);
        u16 failed = 0;
        for (const auto& f : host.failures) {
            EXPECT_EQ(0x4444, f.expected);
            EXPECT_EQ(AlgorithmTypes::READ, f.op);
            failed |= f.dutMask;
        }
        std::vector<std::string> posted;
        for (const std::string& line : host.eventLog)
            if (line.rfind("Too many bad", 0) == 0) posted.push_back(line);
        EXPECT_EQ(c.lines, posted);
        for (int d = 0; d < 4; ++d) {
            EXPECT_EQ(c.phys[d].empty(), (failed >> d) & 1) << "DUT " << d + 1;
            for (u32 i = 0; i < c.phys[d].size(); ++i) {
                u32 phys[4];
                fx.scheme()->BlockNumTranslate(D - 1 - i, phys);
                EXPECT_EQ(c.phys[d][i], phys[d]) << "DUT " << d + 1 << " logical " << D - 1 - i;
            }
        }
    }
}

// Blocks from 2048 on have their entries in sector 1, which is coded
// whenever the device has them; 2048 blocks leave it erased.
TEST_F(Imx25Cases, SectorOneIsCodedOnceTheDeviceHasMoreThan2048Blocks) {
    for (u32 N : {2048u, 2049u}) {
        SCOPED_TRACE(N);
        const SchemeGeometry g = SchemeGeometries::Large8(N, 24, 8);
        SetPartitions(host, {{0, 11, 9}, {N - 8, N - 1, 4}});
        SchemeFixture fx(host, g);
        fx.Build(kId);
        const BadLists bad = {{{N - 1}, {}, {7}, {}}};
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
            const DecodedNfcBbt t = DecodeNfcBbtPage(raw, N, false);
            EXPECT_EQ("Bbt0", t.signature);
            EXPECT_EQ(std::set<u32>(bad[d].begin(), bad[d].end()), t.bad);
            EXPECT_EQ(std::vector<bool>(4, true), t.parityOk);
            EXPECT_TRUE(t.restErased);
        }
        EXPECT_EQ(N == 2049 ? 0xFC : 0xFF, data[0][528]);
        EXPECT_EQ(N == 2049, std::vector<u8>(data[0] + 1047, data[0] + 1056) != std::vector<u8>(9, 0xFF));
    }
}

TEST_F(Imx25Cases, Refusals) {
    struct Case {
        const char* name;
        SchemeGeometry geo;
        PartitionList parts;
        std::vector<std::pair<const char*, u32>> options;
        u32 cls;
        const char* msg;
    };
    const SchemeGeometry x16 = SchemeGeometries::X16(D), l8 = SchemeGeometries::Large8(D);
    const Case cases[] = {
        {"end at the device's block count", x16, {{0, 11, 9}, {12, 32, 10}}, {}, ERR_ALGO_FAIL,
         "Partition End Address exceeds device size."},
        {"end beyond the device", x16, {{0, 11, 9}, {12, 40, 10}}, {}, ERR_ALGO_FAIL,
         "Partition End Address exceeds device size."},
        {"start above the end", x16, {{12, 11, 0}, {13, 31, 10}}, {}, ERR_ALGO_FAIL,
         "Partition Start address exceeds end address."},
        {"length above the size", x16, {{0, 11, 13}, {12, 31, 10}}, {}, ERR_ALGO_FAIL,
         "Partition length exceeds part size."},
        {"overlap", x16, {{0, 12, 9}, {12, 31, 10}}, {}, ERR_ALGO_FAIL, "Partition overlap."},
        {"used after an unused one", x16, {{0xFFFFFFFFu, 0xFFFFFFFFu, 0}, {12, 31, 10}}, {},
         ERR_ALGO_FAIL, "Partition overlap."},
        // The tables go to the device's top blocks, where the next power-up
        // looks for them.
        {"table partition ending below the last block", l8, {{0, 11, 9}, {12, 23, 10}, {24, 30, 4}},
         {}, ERR_ALGO_FAIL,
         "QMP Partition 3 End 30: the BB-table partition must end at the device's last block 31."},
        {"no partition used", x16, {}, {}, ERR_ALGO_FAIL,
         "No partition is used: the BB-table needs the last used partition."},
        {"8-bit marker offset on the end code", l8, kParts, {{"Bad Block Marker Offset", 63}},
         ERR_ALGO_FAIL, "Bad Block Marker Offset 63 lies beyond the spare area (63 units)."},
        {"16-bit marker offset past the spare words", x16, kParts, {{"Bad Block Marker Offset", 64}},
         ERR_ALGO_FAIL, "Bad Block Marker Offset 32 lies beyond the spare area (32 units)."},
        {"more than 4096 blocks", SchemeGeometries::Large8(4097, 24), {{0, 11, 9}, {12, 4096, 10}},
         {}, ERR_ALGO_FAIL, "The BB-table entries of this device do not fit in one page."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPartitions(host, c.parts);
        for (const auto& o : c.options) host.SetOption(o.first, o.second);
        const size_t mem = host.HostMemOutstanding();
        {
            SchemeFixture fx(host, c.geo);
            EXPECT_HOST_ERROR(fx.Build(kId), c.cls, c.msg);
        }
        EXPECT_EQ(mem, host.HostMemOutstanding());
        for (const auto& o : c.options) host.ClearOption(o.first);
    }
    // The last spare byte of an 8-bit part is a mark position: low byte of
    // unit 62, next to the end code.
    SetPartitions(host, kParts);
    host.SetOption("Bad Block Marker Offset", 62);
    SchemeFixture fx(host, l8);
    fx.Build(kId);
    const u16* marks = fx.scheme()->GetSpecialBBmark();
    EXPECT_EQ(3, marks[0]);
    EXPECT_EQ(3, marks[62]);
    EXPECT_EQ(15, marks[63]);
}
