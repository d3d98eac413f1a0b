// Scheme 166 "Skip HCC EFFS" end to end on the x16 part: four sockets with
// different factory bad blocks, every image block at its skip place and
// each socket's list page read back from the device and decoded.
#include <algorithm>

#include "tests/bbm_schemes/tables/HccListPage.h"
#include "tests/support/StdNandFixture.h"

using namespace tables_test;

namespace {
constexpr u32 D = 32;
const std::vector<u32> kBad[4] = {{3}, {5, 17}, {}, {10, 11, 27}};
class HccEffsE2e : public StdNandTest {};
}  // namespace

TEST_F(HccEffsE2e, JobSkipsBadBlocksAndWritesEachSocketsListPage) {
    Boot(TestDevices::X16(D), 166);
    for (int k = 0; k < 4; ++k)
        for (u32 b : kBad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
    std::vector<u8> image = MakeImage(D - 4);
    RunJob(image);
    EXPECT_EQ(0, eraseResult);
    EXPECT_EQ(0, programResult);
    EXPECT_EQ(0, verifyResult);
    EXPECT_TRUE(host().failures.empty());
    EXPECT_TRUE(host().errors.empty());
    const u32 last = dev.geometry.pagesPerBlock - 1;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        const HccListPage t = DecodeHccListPage(Dut(k).Page(0, last));
        EXPECT_TRUE(t.head && t.tail && t.crcOk && t.codeOk && t.restErased);
        EXPECT_EQ(kBad[k], t.entries);
        for (u32 L = 0; L < D - 4; ++L) {
            const u32 P = RefSkip(kBad[k], L);
            for (u32 p = 0; p < dev.geometry.pagesPerBlock; ++p) {
                if (L == 0 && p == last) continue;
                ASSERT_EQ(ImagePage(image, L, p), Dut(k).Page(P, p)) << "logical " << L << " page " << p;
            }
        }
    }
}
