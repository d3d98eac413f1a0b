// Scheme 118 end to end on the simulated programmer: a job on four sockets
// with different factory bad blocks, every data block of the three regions
// at the block an independent skip model gives it, the blocks outside the
// regions' data left erased, and each socket's eight system pages read back
// from block 0 and decoded.
#include <set>

#include "tests/bbm_schemes/vendor_fs/PantechSysReader.h"
#include "tests/support/StdNandFixture.h"

using namespace pantech_test;

namespace {

class PantechE2e : public StdNandTest {};

TEST_F(PantechE2e, FourSocketsWithTheirSystemBlocks) {
    const std::array<std::vector<u32>, 4> bad = {{{5, 6, 200, 400}, {}, {384, 1024, 1030}, {3, 390, 1025}}};
    Boot(TestDevices::Large8Pages(2048, 8), 118);
    host().SetOption("Pantech_Skip: Boot and DMSS Size (in blocks)", 12);
    host().SetOption("Pantech_Skip: Data 1 Size (in blocks)", 8);
    host().SetOption("Pantech_Skip: Data 2 Size (in blocks)", 5);
    for (int k = 0; k < 4; ++k)
        for (u32 b : bad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
    std::vector<u8> image = MakeImage(1029);
    RunJob(image);
    ExpectJobPassed();
    const u32 ppb = dev.geometry.pagesPerBlock;
    // Region: first block, logical blocks walked (data 1 and 2 as set, the
    // last region up to the device end less "BB: max allowed"), data blocks.
    const u32 last = 2048 - dev.params.BlkBadMax;
    const u32 regions[3][3] = {{0, 12, 12}, {384, 8, 8}, {1024, last - 1024, 5}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        const std::set<u32> listed(bad[k].begin(), bad[k].end());
        std::vector<u32> recorded[3];
        std::set<u32> used;
        for (u32 r = 0; r < 3; ++r) {
            u32 p = regions[r][0];
            for (u32 L = regions[r][0]; L < regions[r][0] + regions[r][1]; ++L) {
                while (listed.count(p)) {
                    recorded[p >= 1024 ? 2 : p >= 384 ? 1 : 0].push_back(p);
                    ++p;
                }
                used.insert(p);
                if (L != 0 && L < regions[r][0] + regions[r][2]) {
                    for (u32 pg = 0; pg < ppb; ++pg)
                        ASSERT_EQ(ImagePage(image, L, pg), Dut(k).Page(p, pg)) << "logical " << L << " page " << pg;
                }
                ++p;
            }
        }
        for (u32 b : {20u, 383u, 400u, 1023u, 1040u, 2046u}) {
            if (!used.count(b) && !listed.count(b)) {
                EXPECT_TRUE(Dut(k).PageErased(b, 0)) << "block " << b;
            }
        }
        std::vector<Bytes> pages;
        for (u32 pg = 0; pg < 8; ++pg) pages.push_back(Dut(k).Page(0, pg));
        const SysBlock s = ReadSysBlock(pages);
        EXPECT_TRUE(s.parityOk);
        EXPECT_TRUE(s.spareFilled);
        for (u32 m = 0; m < 3; ++m) {
            bool ok = false;
            EXPECT_EQ(recorded[m], Table(s, m, &ok)) << "table " << m;
            EXPECT_TRUE(ok);
        }
        EXPECT_EQ(3u, Le32(s.bytes, 0x200));
    }
}

}  // namespace
