// Scheme 267 end to end on the simulated programmer: nine partitions back
// to back, four sockets with different factory bad blocks, every data block
// at its skip from block 0, the blocks between the partitions' data left
// erased, and each socket's boot directory read back from block 0.
#include <set>
#include <string>

#include "tests/bbm_schemes/vendor_fs/AvayaDirReader.h"
#include "tests/support/StdNandFixture.h"

using namespace avaya_test;

namespace {

class AvayaE2e : public StdNandTest {};

TEST_F(AvayaE2e, FourSocketsWithTheirDirectories) {
    const std::array<std::vector<u32>, 4> bad = {{{2}, {}, {7, 8, 30}, {1, 33, 50}}};
    // Partition n: blocks 6n .. 6n + 5 with n % 3 + 1 data blocks.
    Boot(TestDevices::Large8Pages(64, 4), 267);
    for (u32 n = 0; n < 9; ++n) {
        const std::string base = "QMP Partition " + std::to_string(n + 1) + " ";
        host().SetOption(base + "Start", 6 * n);
        host().SetOption(base + "End", 6 * n + 5);
        host().SetOption(base + "Length", n % 3 + 1);
    }
    for (int k = 0; k < 4; ++k)
        for (u32 b : bad[k]) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
    std::vector<u8> image = MakeImage(54);
    RunJob(image);
    ExpectJobPassed();
    const u32 ppb = dev.geometry.pagesPerBlock, B = ppb * 2048;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("DUT " + std::to_string(k + 1));
        const std::set<u32> listed(bad[k].begin(), bad[k].end());
        std::vector<u32> phys;  // logical -> physical, the plain skip
        for (u32 p = 0; phys.size() < 60; ++p)
            if (!listed.count(p)) phys.push_back(p);
        std::set<u32> data;
        for (u32 n = 0; n < 9; ++n)
            for (u32 L = 6 * n; L < 6 * n + n % 3 + 1; ++L) {
                data.insert(phys[L]);
                for (u32 pg = (L == 0 ? 1 : 0); pg < ppb; ++pg)
                    ASSERT_EQ(ImagePage(image, L, pg), Dut(k).Page(phys[L], pg)) << "logical " << L << " page " << pg;
            }
        for (u32 b = 0; b < 64; ++b) {
            if (!data.count(b) && !listed.count(b) && b != phys[0]) {
                EXPECT_TRUE(Dut(k).PageErased(b, 0)) << "block " << b;
            }
        }
        const Dir dir = ReadDir(Dut(k).Page(phys[0], 0));
        EXPECT_EQ(0xB005F1ADu, dir.magic);
        EXPECT_TRUE(dir.spareOk);
        EXPECT_TRUE(dir.zeroTail);
        u32 offset = B * phys[0], start = phys[0];
        for (u32 n = 0; n < 9; ++n) {
            EXPECT_EQ(offset, dir.entries[n].offset) << n;
            EXPECT_EQ(B * (n % 3 + 1), dir.entries[n].size) << n;
            EXPECT_EQ(B * (phys[6 * n + 5] - start + 1), dir.entries[n].extent) << n;
            offset += dir.entries[n].extent;
            start = offset / B;
        }
        EXPECT_EQ("AvayaFS", dir.entries[8].name);
    }
}

}  // namespace
