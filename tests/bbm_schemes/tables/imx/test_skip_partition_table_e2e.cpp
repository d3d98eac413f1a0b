// Scheme 183 "Skip in Partitions with Table" end to end on parts of 4096
// blocks of 4096 + 128-byte pages, with 64 and with 128 pages per block:
// four sockets with different factory bad blocks, every block at its pair
// place by the model, the table pages' fields and codes read back.
#include "tests/bbm_schemes/tables/imx/ImxTestUtil.h"
#include "tests/support/StdNandFixture.h"

using namespace imx_test;

namespace {
constexpr u32 D = 4096, T = 2, LEN = 12, DATA = 12, F = 8, IMG = 16;
const std::vector<u32> kBad[4] = {{}, {3, 4095}, {6, 7, 4090}, {2, 11, 4088}};
class SkipPartitionTableE2e : public StdNandTest, public ::testing::WithParamInterface<u32> {};

u32 Field(const Bytes& pg, u32 at) { return pg[at] | pg[at + 1] << 8 | pg[at + 2] << 16 | (u32)pg[at + 3] << 24; }
}  // namespace

TEST_P(SkipPartitionTableE2e, JobPlacesPairsAndPatchesEachSocketsTablePages) {
    const u32 ppb = GetParam();
    Boot(TestDevices::Large8Pages(D, ppb, 4096, 128), 183);
    host().SetOption("SPWT:Table Partition Start Block", T);
    host().SetOption("SPWT:Table Partition Block Number", LEN);
    host().SetOption("SPWT:Data Partition Start Block", DATA);
    host().SetOption("SPWT:Free Block Numer", F);
    for (int k = 0; k < 4; ++k)
        for (u32 b : kBad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
    std::vector<u8> image = MakeImage(IMG);
    RunJob(image);
    ExpectJobPassed();
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        const PairModel m = RefPairs(kBad[k], D, T, F);
        u32 freeLists = 0;
        for (u32 L = T; L < IMG; ++L) {
            for (u32 p = 0; p < ppb; ++p) {
                const Bytes pg = Dut(k).Page(m.map[L], p);
                const u32 t = L < T + 8 ? (L - T) / 2 * ppb / 2 + p / 2 : 236;
                if (t >= 236) {
                    ASSERT_EQ(ImagePage(image, L, p), pg) << "logical " << L << " page " << p;
                    continue;
                }
                if (p % 2) {
                    ASSERT_EQ(m.map[DATA + 16 * t], Field(pg, 16)) << L << "/" << p;
                    ASSERT_EQ(m.map[DATA + 16 * t + 14], Field(pg, 16 + 28)) << L << "/" << p;
                } else {
                    ASSERT_EQ(m.map[64], Field(pg, 12));
                    ASSERT_EQ(m.map[110], Field(pg, 12 + 4 * 23));
                    ASSERT_EQ(m.map[DATA + 16 * t + 2], Field(pg, 1208 + 4));
                    ASSERT_EQ(m.map[L & ~1u], Field(pg, 1804));
                    ASSERT_EQ(D - T - m.bad_pair_blocks, Field(pg, 3284));
                    ASSERT_EQ(m.bad_pair_blocks, Field(pg, 3288));
                    if (t == 235) {
                        ++freeLists;
                        EXPECT_EQ(m.free_pairs, Field(pg, 2256));
                        for (u32 i = 0; i < m.free_pairs; ++i) EXPECT_EQ(m.map[D - F + 2 * i], Field(pg, 2260 + 4 * i));
                    }
                }
                if (t < 2 || t == 235) {
                    ASSERT_EQ(RefCode13(&pg[0], &pg[4096]), Bytes(pg.begin() + 4099, pg.begin() + 4112)) << L << "/" << p;
                }
            }
        }
        EXPECT_EQ(ppb == 128 ? 2u : 0u, freeLists);
        // Each bad pair on the device takes one pair from the free area.
        EXPECT_EQ((std::vector<u32>{4, 2, 2, 1})[k], m.free_pairs);
    }
}
INSTANTIATE_TEST_SUITE_P(PagesPerBlock, SkipPartitionTableE2e, ::testing::Values(64u, 128u));
