// Scheme 220 "Generic MPF NFC BBT ECC" end to end on the simulated
// programmer: a job on four sockets with different factory bad blocks,
// then new power-ups that take the bad blocks from the tables written,
// with damaged tables among them.
#include <algorithm>
#include <set>

#include "tests/bbm_schemes/tables/TablesTestUtil.h"
#include "tests/support/StdNandFixture.h"

using namespace tables_test;

namespace {

constexpr u32 kId = 220;
constexpr u32 D = 32;
// A row is first block, last block and number of blocks used. The first two rows fill from the
// bottom (0 to 8, 12 to 21), the last one from the top (28 to 31), and what remains of each is
// spare.
const PartitionList kParts = {{0, 11, 9}, {12, 23, 10}, {24, 31, 4}};
// DUT 1 none, DUT 2 inside a partition, DUT 3 the top of the table
// partition, DUT 4 two of the last four blocks.
const std::vector<u32> kBad[4] = {{}, {5, 15}, {31}, {28, 29}};

// A block the model has no entry for maps to itself. With block 5 bad, logical 5 gives 6 and
// logical 8 gives 9, while logical 12 starts afresh in its own partition.
u32 ModelPhys(const std::vector<u32>& bad, u32 logical) {
    const auto m = TablePartitionModel(kParts, bad, D);
    const auto it = m.find(logical);
    return it == m.end() ? logical : it->second;
}

struct E2eCase {
    const char* name;
    TestDevice (*device)(u32);
};
void PrintTo(const E2eCase& c, std::ostream* os) { *os << c.name; }

// ProgramBatch has to run first: it boots the device and leaves the tables on flash that
// PowerUpWithDetection later reads. The image is kept in the fixture so that a test can compare
// the flash with it.
class Imx35E2e : public StdNandTest, public ::testing::WithParamInterface<E2eCase> {
protected:
    void ProgramBatch() {
        Boot(GetParam().device(D), kId);
        SetPartitions(host(), kParts);
        // The marks must be on the devices before RunJob, or the job would place its blocks as if
        // all were good.
        for (int k = 0; k < 4; ++k)
            for (u32 b : kBad[k]) Dut(k).PlaceBadBlockMark(b, 0);
        image = MakeImage(D);
        RunJob(image);
    }
    HostError PowerUpWithDetection(u32 detection) {
        // Failures and log lines of the job are dropped, so the checks that follow see this
        // power-up alone.
        host().failures.clear();
        host().eventLog.clear();
        host().SetOption("bad block detection", detection);
        return Raised([&] {
            Initialize();
            PowerUp();
        });
    }
    // Only the bad blocks are overwritten, and the layout puts neither image nor table there, so
    // nothing the job wrote is lost.
    void EraseMarks() {
        const std::vector<u8> erased(dev.geometry.PageBytes(), 0xFF);
        for (int k = 0; k < 4; ++k)
            for (u32 b : kBad[k]) {
                Dut(k).SetPage(b, 0, erased);
                Dut(k).SetPage(b, 1, erased);
            }
    }
    // One byte per block with bit k for socket k: block 5 gives 0x02, block 31 gives 0x04, blocks
    // 28 and 29 give 0x08.
    std::vector<u8> Expected() const {
        std::vector<u8> t(D, 0);
        for (int k = 0; k < 4; ++k)
            for (u32 b : kBad[k]) t[b] |= (u8)(1u << k);
        return t;
    }
    std::vector<u8> Table() const {
        return std::vector<u8>(alg->m_PrimaryBadBlockInfo_p, alg->m_PrimaryBadBlockInfo_p + D);
    }
    std::vector<u8> image;
};

}  // namespace

TEST_P(Imx35E2e, JobWritesBothCopiesAndTheNextPowerUpReadsThemBack) {
    ProgramBatch();
    EXPECT_EQ(0, eraseResult);
    EXPECT_EQ(0, programResult);
    EXPECT_EQ(0, verifyResult);
    EXPECT_TRUE(host().failures.empty());
    for (const auto& e : host().errors) ADD_FAILURE() << "error " << e.errClass << " " << e.msg;
    const bool x16 = dev.geometry.busWidth == 16;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        for (u32 L = 0; L < D; ++L) {
            if (!host().BlockEnabled(BLK_LIST_PROGRAM, L) && L != D - 1) continue;
            const u32 P = ModelPhys(kBad[k], L);
            for (u32 p = 0; p < dev.geometry.pagesPerBlock; ++p) {
                // Page 0 of the top two logical blocks holds a table instead of image data and is
                // decoded below.
                if (p == 0 && L >= D - 2) continue;
                ASSERT_EQ(ImagePage(image, L, p), Dut(k).Page(P, p)) << "logical " << L << " page " << p;
            }
        }
        // Copy 0 is the main table, copy 1 the mirror with the reversed signature. In DUT 3, where
        // block 31 is bad, they lie on blocks 30 and 29.
        for (u32 copy = 0; copy < 2; ++copy) {
            const DecodedNfcBbt t = DecodeNfcBbtPage(Dut(k).Page(ModelPhys(kBad[k], D - 1 - copy), 0), D, x16);
            EXPECT_EQ(copy ? "1tbB" : "Bbt0", t.signature);
            EXPECT_EQ(std::set<u32>(kBad[k].begin(), kBad[k].end()), t.bad);
            EXPECT_EQ(std::vector<bool>(4, true), t.parityOk);
            EXPECT_TRUE(t.restErased);
        }
    }

    // With the marks gone, a matching result can only come from the tables.
    EraseMarks();
    EXPECT_EQ(0u, PowerUpWithDetection(1).errClass);
    EXPECT_TRUE(host().failures.empty());
    EXPECT_EQ(Expected(), Table());
}

// One wrong byte in a sector of every socket's main table is corrected;
// two wrong symbols in a sector are no table, and detection 2 reads the
// marks instead.
TEST_P(Imx35E2e, DamagedTablesOnFlash) {
    ProgramBatch();
    ASSERT_EQ(0, programResult);
    // XOR makes the change its own inverse, so a second call with the same list restores the page.
    // Only the main copy is touched.
    auto flip = [&](const std::vector<std::pair<u32, u8>>& flips) {
        for (int k = 0; k < 4; ++k) {
            const u32 P = ModelPhys(kBad[k], D - 1);
            std::vector<u8> page = Dut(k).Page(P, 0);
            for (const auto& f : flips) page[f.first] ^= f.second;
            Dut(k).SetPage(P, 0, page);
        }
    };
    flip({{0, 0xFF}, {700, 0x10}});
    EXPECT_EQ(0u, PowerUpWithDetection(2).errClass);
    // The marks are still on flash here, so the right bad blocks alone would not show that the
    // tables were used; the absent fallback message does.
    EXPECT_FALSE(LogHas(host(), "Use BBMARK_DEFAULT BB mark style As error met\n"));
    EXPECT_TRUE(host().failures.empty());
    EXPECT_EQ(Expected(), Table());

    flip({{0, 0xFF}, {700, 0x10}});  // mended back
    // Bytes 3 and 400 both lie in sector 0, which makes two wrong symbols there, whereas bytes 0
    // and 700 above fall in different sectors.
    flip({{3, 0x01}, {400, 0x80}});
    EXPECT_EQ(0u, PowerUpWithDetection(2).errClass);
    EXPECT_TRUE(LogHas(host(), "Use BBMARK_DEFAULT BB mark style As error met\n"));
    EXPECT_TRUE(host().failures.empty());
    EXPECT_EQ(Expected(), Table());
}

INSTANTIATE_TEST_SUITE_P(Devices, Imx35E2e,
                         ::testing::Values(E2eCase{"X16", TestDevices::X16},
                                           E2eCase{"Large8", TestDevices::Large8}),
                         [](const ::testing::TestParamInfo<E2eCase>& i) {
                             return std::string(i.param.name);
                         });
