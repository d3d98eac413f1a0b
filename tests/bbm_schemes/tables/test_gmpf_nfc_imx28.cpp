// Scheme 281 "Generic MPF NFC IMX28 BBT" through the scheme interface: the
// partition layout per socket, the FCB check, the DBBT header and list
// pages completed per socket (checksum and Hamming(13,8) parity recomputed
// here), the detection that finds no table, and the refusals.
#include <functional>
#include <map>
#include <random>
#include <set>

#include "bbm_schemes/tables/BBMgr_GMPF_NFC_IMX28_BBT.h"
#include "ecc/Hamming.h"
#include "tests/bbm_schemes/tables/Imx28BootBlocks.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"

using namespace tables_test;
using namespace imx28_test;

namespace {

constexpr u32 kId = 281;
constexpr u32 D = 32;
// The FCB block, the DBBT blocks, the data.
const PartitionList kParts = {{0, 3, 1}, {4, 15, 4}, {16, 31, 10}};
const BadLists kBad = {{{5}, {30, 31}, {}, {2, 17}}};

// Image page (block, page) as the target reads it, and back.
std::vector<u8> View(SchemeFixture& fx, u32 block, u32 page) {
    const SchemeGeometry& g = fx.geometry();
    return ViewOf(fx.MutableImage(), g.PageBytes(), g.pages_per_block, g.data_width == 16, block, page);
}
void Store(SchemeFixture& fx, u32 block, u32 page, std::vector<u8> pg) {
    const SchemeGeometry& g = fx.geometry();
    StoreView(fx.MutableImage(), g.PageBytes(), g.pages_per_block, g.data_width == 16, block, page, pg);
}
void PlaceBootBlocks(SchemeFixture& fx) {
    const SchemeGeometry& g = fx.geometry();
    imx28_test::PlaceBootBlocks(fx.MutableImage(), g.PageBytes(), g.pages_per_block, g.data_width == 16);
}

std::map<u32, u32> Model(const std::vector<u32>& bad) {
    const std::set<u32> s(bad.begin(), bad.end());
    std::map<u32, u32> m;
    for (const auto& p : kParts)
        for (u32 b = std::get<0>(p), i = 0; i < std::get<2>(p); ++b)
            if (!s.count(b)) m[std::get<0>(p) + i++] = b;
    return m;
}

std::vector<SchemeGeometry> Geos() {
    return {SchemeGeometries::Large8(D, D, 6), SchemeGeometries::X16(D, D, 6)};
}

class Imx28 : public PartitionedSchemeTest<kParts> {};
class Imx28Cases : public Imx28 {};

}  // namespace

TEST(Imx28Registry, Row) {
    ExpectRegistryRow(281, "Generic MPF NFC IMX28 BBT", "..\\BBMgr_GMPF_NFC_IMX28_BBT",
                      &BBMgr_GMPF_NFC_IMX28_BBT::Construct);
}

TEST(Imx28Codes, ParityOfAByte) {
    for (u32 d = 0; d < 256; ++d) EXPECT_EQ(RefParity((u8)d), Hamming13_8Parity((u8)d)) << d;
    EXPECT_EQ(0x00, Hamming13_8Parity(0x00));
    EXPECT_EQ(0x06, Hamming13_8Parity(0xFF));
    EXPECT_EQ(0x1C, Hamming13_8Parity(0x01));
}

// Every partition from its start, the last one too (no partition holds a
// table): each selected block lands where the skip puts it, the FCB goes
// out unchanged, and pages 0 and 4 of blocks 4 to 7 carry each socket's
// bad blocks, the header with its checksum and parity.
TEST_P(Imx28, LayoutAndEachSocketsDbbtPages) {
    const SchemeGeometry g = GetParam();
    SchemeFixture fx(host, g);
    PlaceBootBlocks(fx);
    fx.Build(kId);
    ASSERT_FALSE(fx.PowerUp(kBad));
    EXPECT_TRUE(host.failures.empty());
    std::set<u32> selected, want;
    selected = ProgramSelection(host, D);
    for (const auto& p : kParts)
        for (u32 i = 0; i < std::get<2>(p); ++i) want.insert(std::get<0>(p) + i);
    EXPECT_EQ(want, selected);

    auto sockets = fx.ProgramAll();
    const bool x16 = g.data_width == 16;
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const auto model = Model(kBad[d]);
        const auto& s = sockets[d];
        EXPECT_EQ(selected.size() * g.pages_per_block, s.pages.size());
        for (u32 L : selected)
            for (u32 p = 0; p < g.pages_per_block; ++p) {
                auto it = s.pages.find({model.at(L), p});
                ASSERT_NE(it, s.pages.end()) << "block " << L << " page " << p;
                if (L >= 4 && L <= 7 && (p == 0 || p == 4)) continue;
                EXPECT_EQ(fx.ImagePage(L, p), it->second.data) << "block " << L << " page " << p;
            }
        for (u32 L = 4; L < 8; ++L) {
            std::vector<u8> list = s.pages.at({model.at(L), 4}).data, head = s.pages.at({model.at(L), 0}).data;
            if (x16) {
                SwapBytePairs(list);
                SwapBytePairs(head);
            }
            std::vector<u8> imgList = View(fx, L, 4), imgHead = View(fx, L, 0);
            const u32 n = (u32)kBad[d].size();
            EXPECT_EQ(n, LE32(list, 4));
            for (u32 j = 0; j < n; ++j) EXPECT_EQ(kBad[d][j], LE32(list, 8 + 4 * j));
            EXPECT_TRUE(std::equal(list.begin() + 8 + 4 * n, list.end(), imgList.begin() + 8 + 4 * n));
            EXPECT_TRUE(std::equal(list.begin(), list.begin() + 4, imgList.begin()));
            EXPECT_EQ(n, LE32(head, 24));
            EXPECT_EQ(n * g.pages_per_block, LE32(head, 28));
            EXPECT_TRUE(Sealed(head));
            EXPECT_EQ("DBBT", std::string(head.begin() + 16, head.begin() + 20));
            EXPECT_TRUE(std::equal(head.begin() + 1036, head.end(), imgHead.begin() + 1036));
            EXPECT_TRUE(std::equal(head.begin() + 16, head.begin() + 24, imgHead.begin() + 16));
            EXPECT_TRUE(std::equal(head.begin() + 32, head.begin() + 524, imgHead.begin() + 32));
        }
    }
    // The last partition skipped from its start: logical 25 on DUT 4 (bad
    // 17) is 26, inside the partition.
    u32 phys[4];
    fx.scheme()->BlockNumTranslate(25, phys);
    EXPECT_EQ(26u, phys[3]);
    EXPECT_EQ(0u, fx.scheme()->GetNumBlocksPreProg());
    EXPECT_EQ(-1, fx.scheme()->GetPreProgBlock(0, phys));
    EXPECT_TRUE(LogHas(host, "SKT:4, Blocks mapped 5 --> 6"));

    // Detection reads pages 4 to 23 of block 4 and finds no table there,
    // whatever they hold: detection falls back to the marks.
    std::vector<u8> info;
    std::vector<std::pair<int, int>> asked;
    EXPECT_EQ(0, RunTableDetection(fx.scheme(), sockets, g, info, &asked));
    ASSERT_EQ(20u, asked.size());
    for (int i = 0; i < 20; ++i) EXPECT_EQ(std::make_pair(4, i + 4), asked[i]);
    EXPECT_EQ(std::vector<u8>(D, 0xAA), info);

    // Pages read back there, sound, damaged or foreign (a seeded,
    // repeatable set), on every socket or on DUT 1 alone: never a table,
    // never a bad block reported, no socket failed.
    const auto& dut1 = sockets[0];
    const std::vector<u8> header = dut1.pages.at({Model(kBad[0]).at(4), 0}).data;
    const std::vector<u8> list = dut1.pages.at({Model(kBad[0]).at(4), 4}).data;
    auto targetView = [&](std::vector<u8> pg, const std::function<void(std::vector<u8>&)>& change) {
        if (x16) SwapBytePairs(pg);
        change(pg);
        if (x16) SwapBytePairs(pg);
        return pg;
    };
    auto put32 = [](std::vector<u8>& pg, u32 at, u32 v) {
        for (u32 i = 0; i < 4; ++i) pg[at + i] = (u8)(v >> (8 * i));
    };
    struct Case {
        std::string name;
        std::vector<u8> page;
        u8 duts;  // the DUTs whose pages 4 to 23 of block 4 hold it
    };
    std::vector<Case> cases = {
        {"a DBBT header", header, 0xF},
        {"the list page", list, 0xF},
        {"a header counting past the page", targetView(header, [&](std::vector<u8>& pg) {
             put32(pg, 24, 0xFFFFFFFFu);
             put32(pg, 28, 0xFFFFFFFFu);
             Seal(pg);
         }), 0xF},
        {"a list of blocks beyond the device", targetView(list, [&](std::vector<u8>& pg) {
             put32(pg, 4, 3);
             put32(pg, 8, D);
             put32(pg, 12, 1000);
             put32(pg, 16, 0xFFFFFFFFu);
         }), 0xF},
        {"a header's fingerprint flipped", targetView(header, [](std::vector<u8>& pg) { pg[17] ^= 0x04; }), 0x1},
        {"an image page", fx.ImagePage(9, 3), 0x1},
        {"an erased page", std::vector<u8>(g.PageBytes(), 0xFF), 0x1},
    };
    std::mt19937 rng(281);
    for (int i = 0; i < 4; ++i) {
        std::vector<u8> pg(g.PageBytes());
        for (auto& b : pg) b = (u8)rng();
        // Every other one carries the fingerprint.
        if (i % 2) pg = targetView(pg, [](std::vector<u8>& v) { std::copy_n("DBBT", 4, v.begin() + 16); });
        cases.push_back({"random page " + std::to_string(i), pg, (u8)(i % 2 ? 0xF : 0x1)});
        std::vector<u8> q = header;
        for (int k = 0; k < 8; ++k) q[rng() % q.size()] ^= (u8)(1u << (rng() % 8));
        cases.push_back({"eight random flips " + std::to_string(i), q, 0x1});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto damaged = sockets;
        for (int d = 0; d < 4; ++d)
            if (c.duts & (1u << d))
                for (u32 p = 4; p < 24; ++p) damaged[d].pages[{4, p}] = {4, p, c.page};
        host.eventLog.clear();
        EXPECT_EQ(0, RunTableDetection(fx.scheme(), damaged, g, info));
        EXPECT_EQ(std::vector<u8>(D, 0xAA), info);
        if (c.name == "a DBBT header") {
            EXPECT_TRUE(LogHas(host, "BB-Signature found in device: 4  block: 4  index: 0"));
        }
    }
    EXPECT_TRUE(host.failures.empty());
}

INSTANTIATE_TEST_SUITE_P(Geometries, Imx28, ::testing::ValuesIn(Geos()), GeometryTestName);

// Image content the boot ROM would refuse: the job stops with class 552 at
// the page.
TEST_F(Imx28Cases, BadBootBlocksInTheImage) {
    struct Case {
        const char* name;
        void (*spoil)(SchemeFixture&);
        const char* msg;
    };
    const Case cases[] = {
        {"FCB checksum", [](SchemeFixture& fx) {
             std::vector<u8> p = View(fx, 0, 0);
             p[100] ^= 0x01;
             Store(fx, 0, 0, p);
         }, "FCB CheckSum32 error in Image!"},
        {"FCB parity", [](SchemeFixture& fx) {
             std::vector<u8> p = View(fx, 0, 0);
             p[600] ^= 0x01;
             Store(fx, 0, 0, p);
         }, "FCB ECC error in Image!"},
        {"DBBT fingerprint", [](SchemeFixture& fx) {
             std::vector<u8> p = View(fx, 6, 0);
             p[17] = 'X';
             Store(fx, 6, 0, p);
         }, "DBBT Signature missing in image."},
    };
    for (const SchemeGeometry& g : Geos()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + g.name);
            SchemeFixture fx(host, g);
            PlaceBootBlocks(fx);
            c.spoil(fx);
            fx.Build(kId);
            ASSERT_FALSE(fx.PowerUp(kBad));
            EXPECT_HOST_ERROR(fx.ProgramAll(), ERR_ALGO_UNSUPPORTED, c.msg);
        }
    }
}

// Partitions 0 and 1 spare three bad blocks whatever their size; the
// others their Size - Length. A short partition fails its socket alone.
TEST_F(Imx28Cases, PartitionShortOfGoodBlocksFailsThatSocketOnly) {
    SetPartitions(host, {{0, 9, 2}, {10, 19, 2}, {20, 31, 10}});
    const SchemeGeometry g = SchemeGeometries::Large8(D, D, 6);
    SchemeFixture fx(host, g);
    PlaceBootBlocks(fx);
    fx.Build(kId);
    fx.PowerUp(BadLists{{{1, 2, 3}, {11, 12, 13, 14}, {21, 22, 23}, {}}});
    ASSERT_EQ(2u, host.failures.size());
    EXPECT_EQ(0x2, host.failures[0].dutMask);
    EXPECT_EQ(0x4, host.failures[1].dutMask);
    EXPECT_TRUE(LogHas(host, "Not enough good blocks in partition 1 on DUT3 \n"));
    EXPECT_TRUE(LogHas(host, "Not enough blocks in partition 2 on DUT2 \n"));
}

TEST_F(Imx28Cases, Refusals) {
    struct Case {
        const char* name;
        SchemeGeometry geo;
        PartitionList parts;
        u32 cls;
        const char* msg;
    };
    const SchemeGeometry l8 = SchemeGeometries::Large8(D);
    const Case cases[] = {
        {"end at the device's block count", l8, {{0, 11, 9}, {12, 32, 10}}, ERR_ALGO_FAIL,
         "Partition End Address exceeds device size."},
        {"length above the size", l8, {{0, 11, 13}}, ERR_ALGO_FAIL,
         "Partition length exceeds partition size."},
        {"overlap", l8, {{0, 12, 9}, {12, 31, 10}}, ERR_ALGO_FAIL, "Partition overlap."},
        {"used after an unused one", l8, {{0xFFFFFFFFu, 0xFFFFFFFFu, 0}, {12, 31, 10}},
         ERR_ALGO_FAIL, "Partition overlap."},
        {"no partition used", l8, {}, ERR_ALGO_FAIL, "No block of the image lies in a used partition."},
        {"528-byte pages", SchemeGeometries::Small8(D), kParts, ERR_ALGO_UNSUPPORTED,
         "The boot control blocks need pages of at least 1036 bytes."},
        {"a list longer than the page", SchemeGeometries::Large8(1024, 24, 526), {{0, 11, 9}},
         ERR_ALGO_UNSUPPORTED, "The DBBT list page cannot hold \"BB: max allowed\" bad blocks."},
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
    // 525 bad blocks fit the list page.
    SetPartitions(host, {{0, 11, 9}});
    SchemeFixture fx(host, SchemeGeometries::Large8(1024, 24, 525));
    EXPECT_NO_THROW(fx.Build(kId));
}
