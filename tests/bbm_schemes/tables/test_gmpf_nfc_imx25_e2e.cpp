// Scheme 252 "Generic MPF NFC IMX25 BBT" end to end on the simulated
// programmer: a job on four sockets with different factory bad blocks,
// the next power-up reading the bad blocks back from the tables written,
// and the fall-back when the tables are broken.
#include <algorithm>
#include <set>

#include "tests/bbm_schemes/tables/TableJobTest.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"

using namespace tables_test;

namespace {

constexpr u32 kId = 252;
constexpr u32 D = 32;
const PartitionList kParts = {{0, 11, 9}, {12, 23, 10}, {24, 31, 4}};
// DUT 1 inside the data partitions, DUT 2 the top block and another of the
// last four, DUT 3 none, DUT 4 two of the table partition.
const std::vector<u32> kBad[4] = {{3, 4, 15}, {29, 31}, {}, {27, 30}};

// Where a logical block lands (independent model): data partitions
// skipped in order, D-1 .. D-4 on the device's top good blocks.
u32 ModelPhys(const std::vector<u32>& bad, u32 logical) {
    const std::set<u32> s(bad.begin(), bad.end());
    if (logical + 4 >= D) {
        u32 b = D, i = 0;
        while (true)
            if (!s.count(--b) && i++ == D - 1 - logical) return b;
    }
    for (const auto& p : kParts) {
        u32 st, e, l;
        std::tie(st, e, l) = p;
        if (logical < st || logical > e) continue;
        for (u32 b = st, i = 0;; ++b)
            if (!s.count(b) && i++ == logical - st) return b;
    }
    return logical;
}

struct E2eCase {
    const char* name;
    TestDevice (*device)(u32);
    u32 markUnit;
};
void PrintTo(const E2eCase& c, std::ostream* os) { *os << c.name; }

class Imx25E2e : public TableJobTest, public ::testing::WithParamInterface<E2eCase> {
protected:
    void ProgramBatch() {
        Boot(GetParam().device(D), kId);
        SetPartitions(host(), kParts);
        for (int k = 0; k < 4; ++k)
            for (u32 b : kBad[k]) Dut(k).PlaceBadBlockMark(b, GetParam().markUnit);
        image = MakeImage(D);
        RunJob(image);
    }
    void EraseMarks() {
        const std::vector<u8> erased(dev.geometry.PageBytes(), 0xFF);
        for (int k = 0; k < 4; ++k)
            for (u32 b : kBad[k]) {
                Dut(k).SetPage(b, 0, erased);
                Dut(k).SetPage(b, 1, erased);
            }
    }
    std::vector<u8> image;
};

}  // namespace

// Every selected image page lands where the model puts it; the table pages
// of each socket carry its bad blocks with a sound parity; the other pages
// of the table blocks are erased; nothing else is programmed.
TEST_P(Imx25E2e, JobLaysOutThePartitionsAndWritesEachSocketsTables) {
    ProgramBatch();
    EXPECT_EQ(0, eraseResult);
    EXPECT_EQ(0, programResult);
    EXPECT_EQ(0, verifyResult);
    for (const auto& f : host().failures) ADD_FAILURE() << "failure op " << f.op << " mask " << (int)f.dutMask;
    for (const auto& e : host().errors) ADD_FAILURE() << "error " << e.errClass << " " << e.msg;
    const bool x16 = dev.geometry.busWidth == 16;
    const u32 ppb = dev.geometry.pagesPerBlock;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        std::set<u32> used;
        for (u32 L = 0; L < D; ++L) {
            if (!host().BlockEnabled(BLK_LIST_PROGRAM, L)) continue;
            const u32 P = ModelPhys(kBad[k], L);
            used.insert(P);
            for (u32 p = 0; p < ppb; ++p) {
                if (L + 2 >= D) {
                    if (p) {
                        EXPECT_TRUE(Dut(k).PageErased(P, p) ||
                                    Dut(k).Page(P, p) == std::vector<u8>(PageBytes(), 0xFF));
                    }
                    continue;
                }
                ASSERT_EQ(ImagePage(image, L, p), Dut(k).Page(P, p)) << "logical " << L << " page " << p;
            }
        }
        for (u32 copy = 0; copy < 2; ++copy) {
            const DecodedNfcBbt t = DecodeNfcBbtPage(Dut(k).Page(ModelPhys(kBad[k], D - 1 - copy), 0), D, x16);
            EXPECT_EQ(copy ? "1tbB" : "Bbt0", t.signature);
            EXPECT_EQ(std::set<u32>(kBad[k].begin(), kBad[k].end()), t.bad);
            EXPECT_EQ(std::vector<bool>(PageBytes() / 528, true), t.parityOk);
            EXPECT_TRUE(t.restErased);
        }
        for (u32 b = 0; b < D; ++b) {
            if (used.count(b) || std::count(kBad[k].begin(), kBad[k].end(), b)) continue;
            for (u32 p = 0; p < ppb; ++p) EXPECT_TRUE(Dut(k).PageErased(b, p)) << "block " << b;
        }
    }
}

// The next power-up with detection 1 takes the bad blocks from the tables
// (the marks are gone); broken main tables fall back to the marks with 2
// and fail every socket with 1.
TEST_P(Imx25E2e, NextPowerUpReadsTheTablesAndFallsBackWhenBroken) {
    ProgramBatch();
    ASSERT_EQ(0, programResult);
    ASSERT_TRUE(host().failures.empty());
    EraseMarks();
    EXPECT_EQ(0u, PowerUpWithDetection(1).errClass);
    EXPECT_TRUE(host().failures.empty());
    EXPECT_EQ(TableOf(kBad, D), Table(D));
    u32 phys[4];
    alg->m_bb_mgr_p->BlockNumTranslate(D - 4, phys);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ModelPhys(kBad[k], D - 4), phys[k]);

    // Marks back, the main tables' first sector damaged past its parity.
    for (int k = 0; k < 4; ++k) {
        for (u32 b : kBad[k]) Dut(k).PlaceBadBlockMark(b, GetParam().markUnit);
        const u32 P = ModelPhys(kBad[k], D - 1);
        std::vector<u8> page = Dut(k).Page(P, 0);
        page[0] ^= 0x01;
        page[300] ^= 0x01;
        Dut(k).SetPage(P, 0, page);
    }
    EXPECT_EQ(0u, PowerUpWithDetection(2).errClass);
    EXPECT_TRUE(LogHas(host(), "Use BBMARK_DEFAULT BB mark style As error met\n"));
    EXPECT_EQ(TableOf(kBad, D), Table(D));
    EXPECT_TRUE(host().failures.empty());
    const HostError e = PowerUpWithDetection(1);
    EXPECT_EQ((u32)ERR_ALGO_FAIL, e.errClass);
    ASSERT_FALSE(host().failures.empty());
    EXPECT_EQ(AlgorithmTypes::BADBLOCK, host().failures[0].op);
}

// A socket whose table partition has no room fails alone; the others are
// programmed as usual.
TEST_P(Imx25E2e, TablePartitionWithoutRoomFailsThatSocketOnly) {
    Boot(GetParam().device(D), kId);
    SetPartitions(host(), {{0, 11, 9}, {12, 27, 10}, {28, 31, 2}});
    Dut(1).PlaceBadBlockMark(29, GetParam().markUnit);
    image = MakeImage(D);
    RunJob(image);
    EXPECT_EQ(0, programResult);
    ASSERT_EQ(1u, host().failures.size());
    EXPECT_EQ(0x2, host().failures[0].dutMask);
    EXPECT_EQ(0x4444, host().failures[0].expected);
    for (int k : {0, 2, 3})
        EXPECT_EQ("Bbt0", DecodeNfcBbtPage(Dut(k).Page(D - 1, 0), D, dev.geometry.busWidth == 16).signature);
}

INSTANTIATE_TEST_SUITE_P(Devices, Imx25E2e,
                         ::testing::Values(E2eCase{"Small8", TestDevices::Small8, 5},
                                           E2eCase{"X16", TestDevices::X16, 0}),
                         [](const ::testing::TestParamInfo<E2eCase>& i) { return std::string(i.param.name); });
