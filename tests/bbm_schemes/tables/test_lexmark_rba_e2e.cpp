// Scheme 222 "Lexmark RBA style" end to end on the simulated programmer:
// four sockets with different factory bad blocks, every image block at its
// place (bad ones at their replacements), block 0's header and table pages
// read from each device and decoded, then the next power-up reading the bad
// blocks back from the table pages, and the fall-back when one socket's
// table page is damaged.
#include <algorithm>
#include <map>

#include "tests/bbm_schemes/tables/LexmarkRemap.h"
#include "tests/bbm_schemes/tables/TableJobTest.h"

using namespace tables_test;

namespace {

constexpr u32 D = 32;
constexpr u32 kReserved = 4;
// DUT 4's block 31 is bad inside the reserve: its first replacement is
// followed on.
const std::vector<u32> kBad[4] = {{3}, {5, 17}, {}, {10, 11, 31}};

struct Dev {
    const char* name;
    TestDevice (*make)(u32);
};
void PrintTo(const Dev& d, std::ostream* os) { *os << d.name; }

u32 ModelPhys(const std::vector<u32>& bad, u32 L) { return LexTranslate(LexModel(bad, D), L); }

class LexmarkRbaE2e : public TableJobTest, public ::testing::WithParamInterface<Dev> {
protected:
    void ProgramBatch() {
        Boot(GetParam().make(D), 222);
        SimHost& h = host();
        h.SetOption("Lex: Manufactory ID", 0xAD);
        h.SetOption("Lex: Device ID", 0xBC);
        h.SetOption("Lex: Number of Reserved blocks", kReserved);
        // The spare group's first byte 0x00 lies where the factory mark of
        // page 0 is read: the image's marks are not checked.
        h.SetOption("Check BB Marker In DataFile", 0);
        for (int k = 0; k < 4; ++k)
            for (u32 b : kBad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
        image = MakeImage(D - kReserved);
        // The target's image keeps the table page's coded sector erased
        // where no entry is written.
        const size_t table = (size_t)63 * PageBytes() + 1024;
        std::fill(image.begin() + (long)table, image.begin() + (long)table + 512, 0xFF);
        RunJob(image);
    }
    std::vector<u8> Expected() const { return TableOf(kBad, D); }
    std::vector<u8> Table() const { return TableJobTest::Table(D); }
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

TEST_P(LexmarkRbaE2e, JobReplacesBadBlocksAndWritesEachSocketsRemapTable) {
    ProgramBatch();
    EXPECT_EQ(0, eraseResult);
    EXPECT_EQ(0, programResult);
    EXPECT_EQ(0, verifyResult);
    for (const auto& f : host().failures) ADD_FAILURE() << "failure op " << f.op << " mask " << (int)f.dutMask;
    for (const auto& e : host().errors) ADD_FAILURE() << "error " << e.errClass << " " << e.msg;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        for (u32 L = 0; L < D - kReserved; ++L) {
            const u32 P = ModelPhys(kBad[k], L);
            for (u32 p = 0; p < dev.geometry.pagesPerBlock; ++p) {
                if (L == 0 && (p == 0 || p == 63)) continue;
                ASSERT_EQ(ImagePage(image, L, p), Dut(k).Page(P, p)) << "logical " << L << " page " << p;
            }
        }
        const std::vector<u8> p0 = Dut(k).Page(0, 0), p63 = Dut(k).Page(0, 63);
        const LexHeader h = DecodeLexHeader(p0, 2);
        EXPECT_EQ(0xBCADu, h.id);
        EXPECT_EQ(D * 64 * dev.geometry.mainUnits, h.deviceWords);
        EXPECT_EQ(130048u, h.tablePos);
        EXPECT_EQ(2048u, h.mainBytes);
        std::vector<std::pair<u32, u32>> want;
        std::vector<u32> sorted = kBad[k];
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < sorted.size(); ++i) want.push_back({sorted[i], D - 1 - (u32)i});
        EXPECT_EQ(want, DecodeLexEntries(p63, 1024, 2, kReserved));
        EXPECT_EQ(LexSpareGroup(&p0[0]), std::vector<u8>(p0.begin() + 2048, p0.begin() + 2064));
        EXPECT_EQ(LexSpareGroup(&p63[1024]), std::vector<u8>(p63.begin() + 2080, p63.begin() + 2096));
        // The reserve holds only replacements.
        for (u32 b = D - kReserved; b < D; ++b) {
            bool isReplacement = false;
            for (u32 L = 0; L < D - kReserved; ++L) isReplacement |= ModelPhys(kBad[k], L) == b;
            if (!isReplacement && !std::count(kBad[k].begin(), kBad[k].end(), b)) {
                EXPECT_TRUE(Dut(k).PageErased(b, 5)) << b;
            }
        }
    }
}

// With the factory marks gone the next power-up takes every socket's bad
// blocks from its table page.
TEST_P(LexmarkRbaE2e, NextPowerUpReadsTheTablesBack) {
    ProgramBatch();
    ASSERT_EQ(0, programResult);
    EraseMarks();
    EXPECT_EQ(0u, PowerUpWithDetection(1).errClass);
    EXPECT_TRUE(host().failures.empty());
    EXPECT_EQ(Expected(), Table());
    u32 phys[4];
    alg->m_bb_mgr_p->BlockNumTranslate(10, phys);
    EXPECT_EQ(ModelPhys(kBad[3], 10), phys[3]);
}

// One socket's table page damaged on flash (two wrong bits): detection 2
// reads the marks instead (block 0's code group reads as a mark there, so
// every socket fails for block 0); detection 1 fails every socket.
void LexmarkRbaE2eDamage(SimNand& dut, bool x16) {
    std::vector<u8> pg = dut.Page(0, 63);
    pg[x16 ? 1025 : 1024] ^= 0x01;
    pg[x16 ? 1101 : 1100] ^= 0x10;
    dut.SetPage(0, 63, pg);
}

TEST_P(LexmarkRbaE2e, DamagedTablePageFallsBackToTheMarks) {
    ProgramBatch();
    ASSERT_EQ(0, programResult);
    LexmarkRbaE2eDamage(Dut(2), dev.geometry.busWidth == 16);
    EXPECT_EQ(0u, PowerUpWithDetection(2).errClass);
    EXPECT_TRUE(LogHas(host(), "Use BBMARK_DEFAULT BB mark style As error met\n"));
    std::vector<u8> marks = Expected();
    marks[0] = 0x0F;
    EXPECT_EQ(marks, Table());
    EXPECT_TRUE(LogHas(host(), "Block 0 is bad on Skt4"));
}

TEST_P(LexmarkRbaE2e, DamagedTablePageFailsDetectionWithoutFallBack) {
    ProgramBatch();
    ASSERT_EQ(0, programResult);
    LexmarkRbaE2eDamage(Dut(2), dev.geometry.busWidth == 16);
    const HostError e = PowerUpWithDetection(1);
    EXPECT_EQ((u32)ERR_ALGO_FAIL, e.errClass);
    EXPECT_TRUE(LogHas(host(), "BB mark style As error met\n"));
    ASSERT_FALSE(host().failures.empty());
    EXPECT_EQ(AlgorithmTypes::BADBLOCK, host().failures[0].op);
    EXPECT_EQ(0x0F, host().failures[0].dutMask);
}

INSTANTIATE_TEST_SUITE_P(Parts, LexmarkRbaE2e,
                         ::testing::Values(Dev{"X16", TestDevices::X16}, Dev{"Large8", TestDevices::Large8}),
                         [](const ::testing::TestParamInfo<Dev>& i) { return std::string(i.param.name); });
