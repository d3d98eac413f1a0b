// Scheme 214 "MTK_MTD_MP" end to end on the simulated programmer with an
// image over the whole device: four sockets with different factory bad
// blocks, every image block below the reserve at its model block, the two
// map pages read from each device, the rest of the reserve left erased, and
// verify passing.
#include <algorithm>
#include <map>

#include "tests/bbm_schemes/tables/topdown/TopDownTestUtil.h"
#include "tests/bbm_schemes/tables/topdown/TopDownJob.h"

using namespace topdown_test;

namespace {

constexpr u32 D = 64, M = 8, A = D - M - 2;  // the reserve 54 .. 63
const std::vector<u32> kBad[4] = {{3}, {5, 17, 63}, {}, {10, 11, 54, 60}};

class TdHiffsE2e : public TopDownJob {};

}  // namespace

TEST_F(TdHiffsE2e, WholeDeviceImageKeepsTheReserveForReplacementsAndMaps) {
    BootMarked(TestDevices::X16(D), 214, kBad, {{"BB: max allowed", M}});
    std::vector<u8> image = MakeImage(D);
    RunJob(image);
    ExpectJobPassed();
    const u32 pages = dev.geometry.pagesPerBlock;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        std::map<u32, u32> phys;  // logical -> physical
        for (u32 L = 0; L < A; ++L) phys[L] = L;
        std::vector<u32> good;
        for (u32 b = A; b < D && good.size() < 2; ++b)
            if (!std::count(kBad[k].begin(), kBad[k].end(), b)) good.push_back(b);
        for (const auto& r : TopDownModel(kBad[k], D, A)) phys[r.first] = r.second;
        ExpectBlocksAt(k, image, phys, 7);
        // Logical A stands for the second map block, A + 1 for the first.
        const HiffsPage second = DecodeHiffs(Dut(k).Page(good[0], 0)), first = DecodeHiffs(Dut(k).Page(good[1], 0));
        EXPECT_TRUE(second.magic);
        EXPECT_EQ(1u, second.sequence);
        EXPECT_EQ(0u, first.sequence);
        EXPECT_TRUE(second.sumHolds);
        EXPECT_TRUE(first.sumHolds);
        EXPECT_EQ(second.slots, first.slots);
        EXPECT_EQ(0x00FFFFFCu, second.slots[good[0] - A]);
        EXPECT_EQ(0x00FFFFFCu, second.slots[good[1] - A]);
        EXPECT_EQ(ImagePage(image, A, 1), Dut(k).Page(good[0], 1));
        EXPECT_EQ(ImagePage(image, A + 1, pages - 1), Dut(k).Page(good[1], pages - 1));
        for (u32 b = A; b < D; ++b) {
            const u32 slot = second.slots[b - A];
            bool replacement = false;
            for (const auto& r : TopDownModel(kBad[k], D, A))
                if (r.second == b) {
                    replacement = true;
                    EXPECT_EQ(r.first, slot) << b;
                }
            if (std::count(kBad[k].begin(), kBad[k].end(), b)) {
                EXPECT_EQ(0x00FFFFF9u, slot) << b;
            }
            // The reserve's other blocks are not programmed with image data.
            if (!replacement && b != good[0] && b != good[1] && !std::count(kBad[k].begin(), kBad[k].end(), b)) {
                EXPECT_EQ(0x00FFFFFFu, slot) << b;
                EXPECT_TRUE(Dut(k).PageErased(b, 0)) << b;
                EXPECT_TRUE(Dut(k).PageErased(b, pages - 1)) << b;
            }
        }
    }
}
