// The composite schemes 236 and 279 end to end: whole jobs on four sockets
// with their own factory bad blocks in the front part, the file-system part
// and the Monahans reserve; the devices are read back and the NR and BMP
// pages decoded by the tests' readers.
#include <map>
#include <string>
#include <vector>

#include "tests/bbm_schemes/tables/relocation/RelocTestUtil.h"
#include "tests/bbm_schemes/vendor_fs/FlashFxBmpReader.h"
#include "tests/support/StdNandFixture.h"

namespace {

// 256 blocks of 64 pages. Scheme 210 gets the 246
// blocks from S on (236: less the Monahans reserve too): reserve of 5, its
// BMP copy pair at its two top blocks, a replacement in the block below.
const u32 kBlocks = 256;
const std::vector<u8> kBmpHead = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};

struct Socket {
    std::vector<u32> bad;
    std::map<u32, u32> moved;  // logical block -> physical block, where not in place
};
struct Composite {
    const char* name;
    u32 scheme;
    std::map<std::string, u32> options;
    u32 image;        // image blocks
    u32 bmpLogical;   // Bm
    u32 bmpPhysical;  // copy 0 on a socket without bad blocks in scheme 210's reserve
    Socket sockets[4];
    // NR page of scheme 108 per socket (236 only): {bad, replacement}.
    std::vector<std::pair<u32, u32>> nr[4];
};

const std::map<std::string, u32> kQmp = {
    {"QMP Max Partitions", 2},    {"QMP Data Offset", 0},        {"QMP Partition 0 Start", 0},
    {"QMP Partition 0 End", 9},   {"QMP Partition 0 Length", 8}, {"QMP Partition 1 Start", 10},
    {"QMP Partition 1 End", 255}, {"QMP Partition 1 Length", 30}};

// 236: S = 6, Monahans reserve 252 .. 255, scheme 210 on 6 .. 251 (its
// copies at 250, 251), Bm = 15. A front bad block goes to the top of the
// Monahans reserve, a file-system one to 249; a bad block of the Monahans
// reserve (253) is listed in the NR page with no replacement.
const Composite k236 = {"Monahans",
                        236,
                        {{"MON: Number of Reserved blocks", 4}},
                        24,
                        15,
                        250,
                        {{{2}, {{2, 255}}}, {{8}, {{8, 249}}}, {{253}, {}}, {{3, 100}, {{3, 255}}}},
                        {{{2, 255}}, {{8, 255}}, {{253, 0xFFFF}}, {{3, 255}, {100, 254}}}};
// 279: S = 10, an image of 40 blocks; partition 0 skips its bad blocks,
// scheme 210 on 10 .. 255 with an image of 30 (its copies at 254, 255),
// Bm = 35.
const Composite k279 = {"Qualcomm",
                        279,
                        kQmp,
                        40,
                        35,
                        254,
                        {{{3}, {{3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}}}, {{}, {}}, {{12}, {{12, 253}}}, {{}, {}}},
                        {}};

class Fx41CompositeJobTest : public StdNandTest, public ::testing::WithParamInterface<Composite> {};

TEST_P(Fx41CompositeJobTest, EverySocketLaidOutByTheSchemeThatServesTheBlock) {
    const Composite& c = GetParam();
    TestDevice d = TestDevices::Large8(kBlocks);
    d.params.ImageBlocks = c.image;
    Boot(d, c.scheme);
    for (auto& o : c.options) host().SetOption(o.first, o.second);
    for (int k = 0; k < 4; k++)
        for (u32 b : c.sockets[k].bad) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
    std::vector<u8> image = MakeImage(c.image);
    RunJob(image);
    ExpectJobPassed();
    const u32 ppb = dev.geometry.pagesPerBlock;
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE("DUT" + std::to_string(k + 1));
        const Socket& s = c.sockets[k];
        for (u32 l = 0; l < c.bmpLogical; l++) {
            if (c.scheme == 279 && (l == 8 || l == 9)) continue;  // partition 0 holds 8 blocks of data
            const auto m = s.moved.find(l);
            const u32 dest = m == s.moved.end() ? l : m->second;
            for (u32 p = 0; p < ppb; p++) {
                if (c.scheme == 236 && l == 0 && p == ppb - 1) continue;  // the NR page
                ASSERT_EQ(Dut(k).Page(dest, p), ImagePage(image, l, p)) << "logical " << l << " page " << p;
            }
        }
        if (c.scheme == 236) {
            const reloc_test::NrTable t = reloc_test::DecodeNr(Dut(k).Page(0, ppb - 1), false, 4);
            EXPECT_TRUE(t.signature);
            EXPECT_EQ(t.entries, c.nr[k]);
        }
        for (u32 copy = 0; copy < 2; copy++) {
            const u32 phys = c.bmpPhysical + copy;
            const std::vector<u8> page = Dut(k).Page(phys, 0);
            EXPECT_EQ(std::vector<u8>(page.begin() + 2048, page.begin() + 2056), kBmpHead) << copy;
            const BmpView v = ReadBmp(page, 2048, false);
            EXPECT_TRUE(v.signature) << copy;
            EXPECT_TRUE(v.parity) << copy;
            EXPECT_EQ(v.copyFlag, copy ? 0xFFFF : 0) << copy;
            for (u32 p = 1; p < ppb; p++)
                EXPECT_EQ(Dut(k).Page(phys, p), ImagePage(image, c.bmpLogical + copy, p)) << copy << "/" << p;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, Fx41CompositeJobTest, ::testing::Values(k236, k279),
                         [](const ::testing::TestParamInfo<Composite>& i) { return std::string(i.param.name); });

}  // namespace
