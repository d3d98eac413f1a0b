// Scheme 234 "MPF MECC" end to end on the simulated programmer: a job on four
// sockets with different factory bad blocks, then a new power-up that reads
// the bad blocks back from the tables written (the table style of
// detection), and the fall-back when the tables are broken.
#include <algorithm>
#include <map>
#include <set>

#include "tests/bbm_schemes/tables/TablesTestUtil.h"
#include "tests/bbm_schemes/tables/TableJobTest.h"

using namespace tables_test;

namespace {

constexpr u32 kId = 234;
constexpr u32 D = 32;
const PartitionList kParts = {{0, 11, 9}, {12, 23, 10}, {24, 31, 4}};
// DUT 1 inside the data partitions, DUT 2 in the table partition (block
// D-1 among them), DUT 3 none, DUT 4 both.
const std::vector<u32> kBad[4] = {{3, 4, 15}, {29, 31}, {}, {5, 30}};

// Where the partition skip puts a logical block (independent model).
u32 ModelPhys(const std::vector<u32>& bad, u32 logical) {
    const auto m = TablePartitionModel(kParts, bad, D);
    const auto it = m.find(logical);
    return it == m.end() ? logical : it->second;
}

struct E2eCase {
    const char* name;
    TestDevice (*device)(u32);
    u32 markUnit;  // spare unit the scheme's special mark tests
};

void PrintTo(const E2eCase& c, std::ostream* os) { *os << c.name; }

class MpfMeccE2e : public TableJobTest, public ::testing::WithParamInterface<E2eCase> {
protected:
    // The job of one batch: factory marks, options, then the whole job.
    void ProgramBatch() {
        Boot(GetParam().device(D), kId);
        SimHost& h = host();
        SetPartitions(h, kParts);
        for (int k = 0; k < 4; ++k)
            for (u32 b : kBad[k]) Dut(k).PlaceBadBlockMark(b, GetParam().markUnit);
        image = MakeImage(D);
        RunJob(image);
    }
    std::vector<u8> Expected() const { return TableOf(kBad, D); }
    std::vector<u8> Table() const { return TableJobTest::Table(D); }
    // (page byte, bit) of a table page as the target reads it.
    typedef std::vector<std::pair<u32, u32>> Flips;
    // Flips bits of page 0 of each DUT's main table as it lies on flash.
    void FlipMainTableBits(const Flips (&flips)[4]) {
        const bool x16 = dev.geometry.busWidth == 16;
        for (int k = 0; k < 4; ++k) {
            const u32 P = ModelPhys(kBad[k], D - 1);
            std::vector<u8> page = Dut(k).Page(P, 0);
            for (const auto& f : flips[k]) page[x16 ? f.first ^ 1 : f.first] ^= (u8)(1u << f.second);
            Dut(k).SetPage(P, 0, page);
        }
    }
    // The low bit of the entry of a DUT's first bad block (none: block 0).
    static std::pair<u32, u32> FirstEntryBit(int k) {
        const u32 b = kBad[k].empty() ? 0 : kBad[k][0];
        return {b / 4, 2 * (b % 4)};
    }
    std::vector<u8> image;
};

}  // namespace

// One batch on four sockets: every selected image page lands where the
// partition skip puts it, and page 0 of the two table blocks of each socket
// carries that socket's table with signature and code.
TEST_P(MpfMeccE2e, JobLaysOutThePartitionsAndWritesEachSocketsTables) {
    ProgramBatch();
    EXPECT_EQ(0, eraseResult);
    EXPECT_EQ(0, programResult);
    EXPECT_EQ(0, verifyResult);
    for (const auto& f : host().failures)
        ADD_FAILURE() << "failure op " << f.op << " mask " << (int)f.dutMask;
    for (const auto& e : host().errors) ADD_FAILURE() << "error " << e.errClass << " " << e.msg;
    const bool x16 = dev.geometry.busWidth == 16;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        EXPECT_TRUE(Dut(k).faults.empty());
        for (u32 L = 0; L < D; ++L) {
            if (!host().BlockEnabled(BLK_LIST_PROGRAM, L) && L != D - 1) continue;
            const u32 P = ModelPhys(kBad[k], L);
            for (u32 p = 0; p < dev.geometry.pagesPerBlock; ++p) {
                if (p == 0 && L >= D - 2) continue;
                ASSERT_EQ(ImagePage(image, L, p), Dut(k).Page(P, p))
                    << "logical " << L << " physical " << P << " page " << p;
            }
        }
        for (u32 copy = 0; copy < 2; ++copy) {
            const DecodedBbt t = DecodeBbtPage(Dut(k).Page(ModelPhys(kBad[k], D - 1 - copy), 0),
                                               x16, D);
            EXPECT_EQ(copy ? "1tbB" : "Bbt0", t.signature);
            EXPECT_EQ(1, t.version);
            EXPECT_EQ(std::set<u32>(kBad[k].begin(), kBad[k].end()), t.bad);
            EXPECT_TRUE(t.code0Ok);
            if (dev.geometry.PageBytes() >= 1056) {
                EXPECT_TRUE(t.code1Ok);
            }
            EXPECT_TRUE(t.restErased);
        }
        // No other good block is programmed.
        std::set<u32> used;
        for (u32 L = 0; L < D; ++L)
            if (host().BlockEnabled(BLK_LIST_PROGRAM, L) || L == D - 1) used.insert(ModelPhys(kBad[k], L));
        for (u32 b = 0; b < D; ++b) {
            if (used.count(b) || std::count(kBad[k].begin(), kBad[k].end(), b)) continue;
            for (u32 p = 0; p < dev.geometry.pagesPerBlock; ++p)
                EXPECT_TRUE(Dut(k).PageErased(b, p)) << "block " << b << " page " << p;
        }
    }
}

// The next power-up with "bad block detection" 1 takes the bad blocks from
// the tables, not from the marks: with every factory mark gone the same bad
// blocks come back.
TEST_P(MpfMeccE2e, NextPowerUpReadsTheBadBlocksBackFromTheTables) {
    ProgramBatch();
    ASSERT_EQ(0, programResult);
    ASSERT_TRUE(host().failures.empty());
    for (int k = 0; k < 4; ++k)
        for (u32 b : kBad[k]) {
            const std::vector<u8> erased(dev.geometry.PageBytes(), 0xFF);
            Dut(k).SetPage(b, 0, erased);
            Dut(k).SetPage(b, 1, erased);
        }
    EXPECT_EQ(0u, PowerUpWithDetection(1).errClass);
    EXPECT_TRUE(host().failures.empty());
    EXPECT_EQ(Expected(), Table());
    EXPECT_TRUE(LogHas(host(), "BB-Signature found in device: 3  block: 30  index: 2"));
    // The scheme maps as before.
    u32 phys[4];
    alg->m_bb_mgr_p->BlockNumTranslate(D - 1, phys);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ModelPhys(kBad[k], D - 1), phys[k]);
}

// Broken tables: with detection 2 the marks are read instead; with 1 every
// active socket fails with the bad-block operation.
TEST_P(MpfMeccE2e, BrokenTablesFallBackAsTheDetectionOptionSays) {
    ProgramBatch();
    ASSERT_EQ(0, programResult);
    for (int k = 0; k < 4; ++k) {
        const u32 P = ModelPhys(kBad[k], D - 1);
        std::vector<u8> page = Dut(k).Page(P, 0);
        page[512] ^= 0x20;  // the signature no longer reads "Bbt0"
        page[513] ^= 0x20;
        Dut(k).SetPage(P, 0, page);
    }
    EXPECT_EQ(0u, PowerUpWithDetection(2).errClass);
    EXPECT_TRUE(LogHas(host(), "Use BBMARK_DEFAULT BB mark style As error met\n"));
    EXPECT_EQ(Expected(), Table());
    EXPECT_TRUE(host().failures.empty());

    const HostError e = PowerUpWithDetection(1);
    EXPECT_EQ((u32)ERR_ALGO_FAIL, e.errClass);
    EXPECT_EQ("Unknown error calling BadBlockMemUpdate", e.msg);
    EXPECT_TRUE(LogHas(host(), "BB mark style As error met\n"));
    ASSERT_FALSE(host().failures.empty());
    EXPECT_EQ(AlgorithmTypes::BADBLOCK, host().failures[0].op);
    EXPECT_EQ(0x0F, host().failures[0].dutMask);
}

// Bits flipped on flash in each socket's main table. One wrong bit per
// sector is corrected: every bad block comes back from the tables alone
// (the marks are gone).
TEST_P(MpfMeccE2e, OneFlippedBitPerSectorIsCorrected) {
    ProgramBatch();
    ASSERT_EQ(0, programResult);
    Flips flips[4];
    for (int k = 0; k < 4; ++k) {
        // A bad block's entry 00 reads 01; and a bit of sector 1 where the
        // page has it.
        flips[k] = {FirstEntryBit(k)};
        if (dev.geometry.PageBytes() >= 1056) flips[k].push_back({528 + 7, 3});
        const std::vector<u8> erased(dev.geometry.PageBytes(), 0xFF);
        for (u32 b : kBad[k]) {
            Dut(k).SetPage(b, 0, erased);
            Dut(k).SetPage(b, 1, erased);
        }
    }
    FlipMainTableBits(flips);
    EXPECT_EQ(0u, PowerUpWithDetection(1).errClass);
    EXPECT_TRUE(host().failures.empty());
    EXPECT_EQ(Expected(), Table());
}

// Two wrong bits in one sector make the page untrusted: it is no table, and
// detection 2 reads the marks instead of believing the entries.
TEST_P(MpfMeccE2e, TwoFlippedBitsInASectorAreNotBelieved) {
    ProgramBatch();
    ASSERT_EQ(0, programResult);
    Flips flips[4];
    for (int k = 0; k < 4; ++k) {
        const auto e = FirstEntryBit(k);
        flips[k] = {e, {e.first, e.second + 1}};  // 00 reads 11
    }
    FlipMainTableBits(flips);
    EXPECT_EQ(0u, PowerUpWithDetection(2).errClass);
    EXPECT_TRUE(LogHas(host(), "Use BBMARK_DEFAULT BB mark style As error met\n"));
    EXPECT_EQ(Expected(), Table());
    EXPECT_TRUE(host().failures.empty());
}

// The host may set the module up again before the next batch and keeps its
// block selection: the table block, left out of the selection while the
// table is written first, is selected again and the next job writes each
// socket's table again after its erase.
TEST_P(MpfMeccE2e, SecondSetUpBeforeTheNextBatchKeepsTheTables) {
    ProgramBatch();
    ASSERT_EQ(0, programResult);
    ASSERT_FALSE(host().BlockEnabled(BLK_LIST_PROGRAM, D - 1));
    RunJob(image);
    EXPECT_EQ(0, eraseResult);
    EXPECT_EQ(0, programResult);
    EXPECT_EQ(0, verifyResult);
    EXPECT_TRUE(host().failures.empty());
    const bool x16 = dev.geometry.busWidth == 16;
    for (int k = 0; k < 4; ++k) {
        for (u32 copy = 0; copy < 2; ++copy) {
            const DecodedBbt t = DecodeBbtPage(Dut(k).Page(ModelPhys(kBad[k], D - 1 - copy), 0), x16, D);
            EXPECT_EQ(copy ? "1tbB" : "Bbt0", t.signature) << "DUT " << k + 1;
            EXPECT_EQ(std::set<u32>(kBad[k].begin(), kBad[k].end()), t.bad) << "DUT " << k + 1;
        }
    }
}

// A partition short of good blocks on one socket fails that socket only;
// the others are programmed as usual.
TEST_P(MpfMeccE2e, PartitionShortOfGoodBlocksFailsThatSocketOnly) {
    Boot(GetParam().device(D), kId);
    SetPartitions(host(), kParts);
    // DUT 3 (socket 2): four bad blocks in partition 0, which spares three.
    const std::vector<u32> bad3 = {1, 2, 6, 7};
    for (u32 b : bad3) Dut(2).PlaceBadBlockMark(b, GetParam().markUnit);
    image = MakeImage(D);
    RunJob(image);
    EXPECT_EQ(0, programResult);
    EXPECT_EQ(0, verifyResult);
    ASSERT_EQ(1u, host().failures.size());
    EXPECT_EQ(AlgorithmTypes::READ, host().failures[0].op);
    EXPECT_EQ(0x4, host().failures[0].dutMask);
    EXPECT_TRUE(LogHas(host(), "Not enough blocks in partition 0 on DUT2 \n"));
    for (int k : {0, 1, 3}) {
        for (u32 L : {0u, 8u, 12u, 21u})
            EXPECT_EQ(ImagePage(image, L, 1), Dut(k).Page(L, 1)) << "DUT " << k + 1 << " block " << L;
        EXPECT_EQ("Bbt0", DecodeBbtPage(Dut(k).Page(D - 1, 0), dev.geometry.busWidth == 16, D).signature);
    }
    // The failed socket got nothing after its failure.
    EXPECT_TRUE(Dut(2).PageErased(0, 1));
}

INSTANTIATE_TEST_SUITE_P(Devices, MpfMeccE2e,
                         ::testing::Values(E2eCase{"Small8", TestDevices::Small8, 5},
                                           E2eCase{"X16", TestDevices::X16, 0}),
                         [](const ::testing::TestParamInfo<E2eCase>& i) {
                             return std::string(i.param.name);
                         });
