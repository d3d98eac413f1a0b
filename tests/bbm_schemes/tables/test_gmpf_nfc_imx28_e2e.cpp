// Scheme 281 "Generic MPF NFC IMX28 BBT" end to end: a job on four sockets
// with different factory bad blocks lays the partitions out and completes
// each socket's DBBT pages; the next power-up finds no table in them, so
// detection falls back to the marks or fails as "bad block detection" says.
#include <set>

#include "tests/bbm_schemes/tables/Imx28BootBlocks.h"
#include "tests/bbm_schemes/tables/TableJobTest.h"
#include "tests/bbm_schemes/tables/TablesTestUtil.h"

using namespace tables_test;
using namespace imx28_test;

namespace {

constexpr u32 D = 32;
const PartitionList kParts = {{0, 3, 1}, {4, 15, 4}, {16, 31, 10}};
const std::vector<u32> kBad[4] = {{5}, {30, 31}, {}, {2, 17}};

class Imx28E2e : public TableJobTest {
protected:
    void ProgramBatch() {
        Boot(TestDevices::Large8(D), 281);
        SetPartitions(host(), kParts);
        for (int k = 0; k < 4; ++k)
            for (u32 b : kBad[k]) Dut(k).PlaceBadBlockMark(b, 0);
        image = MakeImage(D);
        PlaceBootBlocks(image, PageBytes(), dev.geometry.pagesPerBlock, false);
        RunJob(image);
    }
    std::vector<u8> image;
};

}  // namespace

TEST_F(Imx28E2e, JobCompletesEachSocketsDbbtAndDetectionFindsNoTable) {
    ProgramBatch();
    EXPECT_EQ(0, eraseResult);
    EXPECT_EQ(0, programResult);
    EXPECT_EQ(0, verifyResult);
    for (const auto& f : host().failures) ADD_FAILURE() << "failure op " << f.op << " mask " << (int)f.dutMask;
    for (const auto& e : host().errors) ADD_FAILURE() << "error " << e.errClass << " " << e.msg;
    const u32 ppb = dev.geometry.pagesPerBlock;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        const std::set<u32> bad(kBad[k].begin(), kBad[k].end());
        for (const auto& p : kParts)
            for (u32 b = std::get<0>(p), i = 0; i < std::get<2>(p); ++b) {
                if (bad.count(b)) continue;
                const u32 L = std::get<0>(p) + i++;
                for (u32 pg = 0; pg < ppb; ++pg) {
                    const std::vector<u8> got = Dut(k).Page(b, pg);
                    if (L >= 4 && L <= 7 && (pg == 0 || pg == 4)) {
                        if (pg == 4) {
                            EXPECT_EQ(kBad[k].size(), LE32(got, 4));
                            for (u32 j = 0; j < kBad[k].size(); ++j) EXPECT_EQ(kBad[k][j], LE32(got, 8 + 4 * j));
                        } else {
                            EXPECT_EQ(kBad[k].size(), LE32(got, 24));
                            EXPECT_EQ(kBad[k].size() * ppb, LE32(got, 28));
                            EXPECT_TRUE(Sealed(got)) << "logical " << L;
                        }
                        continue;
                    }
                    ASSERT_EQ(ImagePage(image, L, pg), got) << "logical " << L << " page " << pg;
                }
            }
    }
    // The DBBTs are no table: the marks are read with 2, every socket fails
    // with 1.
    EXPECT_EQ(0u, PowerUpWithDetection(2).errClass);
    EXPECT_TRUE(LogHas(host(), "Use BBMARK_DEFAULT BB mark style As error met\n"));
    EXPECT_EQ(TableOf(kBad, D), Table(D));
    EXPECT_TRUE(host().failures.empty());
    const HostError e = PowerUpWithDetection(1);
    EXPECT_EQ((u32)ERR_ALGO_FAIL, e.errClass);
    ASSERT_FALSE(host().failures.empty());
    EXPECT_EQ(AlgorithmTypes::BADBLOCK, host().failures[0].op);
}
