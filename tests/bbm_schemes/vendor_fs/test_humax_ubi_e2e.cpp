// Scheme 250 "HUMAX UBI Style" end to end on the x16 part: four sockets
// with different factory bad blocks, an image whose header names a UBI
// partition of LSize 10 and PSize 16, a plain one and a second UBI one; each
// device's blocks checked against an independent placement model, the
// erase-counter header pages decoded (CRC-32 bit by bit, the 4-byte groups
// reversed, the sector parity), and the header block never programmed.
#include <algorithm>

#include "tests/bbm_schemes/vendor_fs/HumaxUbiImage.h"
#include "tests/support/StdNandFixture.h"

using namespace humax_test;

namespace {

constexpr u32 D = 64;
const std::vector<UbiPart> kParts = {{0, 10, 2, 16, true}, {10, 8, 20, 12, false}, {18, 5, 34, 10, true}};
// DUT 2: two bad blocks inside the first UBI partition's extent.
const std::vector<u32> kBad[4] = {{}, {5, 9}, {21, 36}, {3, 40}};

class HumaxUbiE2e : public StdNandTest {};

}  // namespace

TEST_F(HumaxUbiE2e, JobLaysOutPartitionsBlankBlocksAndHeaders) {
    Boot(TestDevices::X16(D), 250);
    for (int k = 0; k < 4; ++k)
        for (u32 b : kBad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
    std::vector<u8> image = MakeImage(40);
    // Blank blocks 24 .. 34 erased; image block 3 with an erased page 0.
    std::fill(image.begin() + 24 * BlockBytes(), image.begin() + 35 * BlockBytes(), 0xFF);
    std::fill(image.begin() + 3 * BlockBytes(), image.begin() + 3 * BlockBytes() + PageBytes(), 0xFF);
    WriteHeader(image, 3, kParts, true);
    RunJob(image);
    ExpectJobPassed();

    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        std::vector<bool> used(D, false);
        auto expectHeader = [&](u32 phys, const UbiPart& p) {
            const size_t at = (size_t)(p.lstart + 1) * BlockBytes() + 24;
            EXPECT_EQ("", CheckHeaderPage(Dut(k).Page(phys, 0), 2048, &image[at], true)) << "block " << phys;
            for (u32 pg = 1; pg < 64; ++pg) EXPECT_TRUE(Dut(k).PageErased(phys, pg)) << phys << "/" << pg;
            used[phys] = true;
        };
        for (const UbiPart& p : kParts)
            for (u32 i = 0; i < p.lsize; ++i) {
                const u32 L = p.lstart + 1 + i, phys = RefSkip(kBad[k], p.pstart + i, p.pstart);
                if (L == 3) {
                    expectHeader(phys, p);
                    continue;
                }
                for (u32 pg = 0; pg < 64; pg += 21)
                    ASSERT_EQ(ImagePage(image, L, pg), Dut(k).Page(phys, pg)) << "logical " << L << " page " << pg;
                used[phys] = true;
            }
        for (const UbiPart& p : kParts) {
            if (!p.ubi) continue;
            for (u32 i = 0; i < p.psize - p.lsize; ++i) {
                const u32 phys = RefSkip(kBad[k], p.pstart + p.lsize + i, p.pstart);
                if (phys < p.pstart + p.psize) expectHeader(phys, p);
            }
        }
        // Nothing else was programmed: the header block's data is nowhere.
        for (u32 b = 0; b < D; ++b)
            if (!used[b] && std::find(kBad[k].begin(), kBad[k].end(), b) == kBad[k].end()) {
                EXPECT_TRUE(Dut(k).PageErased(b, 1)) << "block " << b;
            }
    }
}
