// Scheme 197 "Skip_iMX51_2Kpage" end to end on a part of 2048 blocks of
// 2048 + 64-byte pages (4 pages per block): four sockets with different
// factory bad blocks, every data block at its skip place, the table pages
// read back from each socket's last two good blocks.
#include "tests/bbm_schemes/tables/imx/ImxTestUtil.h"
#include "tests/support/StdNandFixture.h"

using namespace imx_test;

namespace {
constexpr u32 D = 2048, PPB = 4, B = PPB * 2048;
const std::vector<u32> kBad[4] = {{}, {2047}, {4, 5, 6, 25}, {1, 2046}};
class SkipImx51E2e : public StdNandTest {};
}  // namespace

TEST_F(SkipImx51E2e, JobProgramsPartitionDataAndEachSocketsTables) {
    Boot(TestDevices::Large8Pages(D, PPB, 2048, 64), 197);
    // Blocks 0 .. 9 with 6 blocks of data, blocks 20 .. 39 with 12.
    host().SetOption("SMP Partition Number", 2);
    host().SetOption("SMP Partition 1 Start", 0);
    host().SetOption("SMP Partition 1 End", 10 * B - 1);
    host().SetOption("SMP Partition 1 Length", 6 * B);
    host().SetOption("SMP Partition 2 Start", 20 * B);
    host().SetOption("SMP Partition 2 End", 40 * B - 1);
    host().SetOption("SMP Partition 2 Length", 12 * B - 100);
    for (int k = 0; k < 4; ++k)
        for (u32 b : kBad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
    std::vector<u8> image = MakeImage(D);
    RunJob(image);
    ExpectJobPassed();
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        for (u32 L = 0; L < 40; ++L) {
            if (L >= 10 && L < 20) continue;  // between the partitions: the host's selection
            const bool data = L < 6 || (L >= 20 && L < 32);
            const u32 P = RefSkip(kBad[k], L);
            for (u32 p = 0; p < PPB; ++p) {
                const Bytes want = data ? ImagePage(image, L, p) : Bytes(PageBytes(), 0xFF);
                ASSERT_EQ(want, Dut(k).Page(P, p)) << "logical " << L << " page " << p;
            }
        }
        const std::set<u32> want(kBad[k].begin(), kBad[k].end());
        for (const bool main : {false, true}) {
            const u32 P = RefTopDown(kBad[k], D, main ? 1 : 2);
            const TwoBitPage t = ReadTwoBitPage(Dut(k).Page(P, 0));
            EXPECT_EQ(main ? "Bbt0" : "1tbB", t.signature);
            EXPECT_EQ(want, t.bad);
            EXPECT_TRUE(t.tail_ok && t.parity_ok && t.rest_erased);
            EXPECT_EQ(ImagePage(image, main ? D - 1 : D - 2, 2), Dut(k).Page(P, 2));
        }
    }
}
