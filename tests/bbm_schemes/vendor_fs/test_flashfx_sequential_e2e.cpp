// The sequential-allocation FlashFX schemes end to end: "TI X-Loader and
// FFX3.0" (141) and "FlashFX Pro 3.0 with MarvelECC" (142), whole jobs on
// the simulated programmer with four sockets, each with its own factory bad
// blocks; the devices are read back and the BMP copies decoded by the
// tests' reader.
#include <string>
#include <vector>

#include "ecc/Hamming.h"
#include "tests/bbm_schemes/vendor_fs/DbbmReader.h"
#include "tests/bbm_schemes/vendor_fs/SequentialCases.h"
#include "tests/support/StdNandFixture.h"

namespace {

using namespace seqcases;

const u32 kBlocks = 256;

// One parameter row. The name becomes the suffix of the generated test's name, so it must be
// unique and hold only letters, digits and underscores.
struct Case {
    const char* name;
    u32 scheme;
    TestDevice (*make)(u32 blocks);
};

class SequentialJobTest : public StdNandTest, public ::testing::WithParamInterface<Case> {
protected:
    // Picks the expectations everywhere below: any scheme other than 141 is treated as 142.
    bool Ti() const { return GetParam().scheme == 141; }
    const SocketCase* Sockets() const { return Ti() ? kTi : kMvEcc; }
    u32 Image() const { return Ti() ? 40 : 24; }
    // Logical blocks below this are compared with the image. With 142 that is 18 of the 24 image
    // blocks.
    u32 BmpStart() const { return Ti() ? kTiBmpStart : 18; }
    // The argument must point at four lists, one per socket, as the marking loop reads bad[0] to
    // bad[3].
    void BootPart(const std::vector<u32>* bad) {
        TestDevice d = GetParam().make(kBlocks);
        d.params.ImageBlocks = Image();
        d.params.BlkBadMax = 8;  // 141's reserve
        Boot(d, GetParam().scheme);
        host().SetOption("TI Parition: 1st Image Start Block", 2);
        host().SetOption("TI Partition: 2nd Image Start Block", 8);
        host().SetOption("TI Partition: FS Image Start Block", kFs);
        host().SetOption("TI Partition: 1st Image Code Size (blocks)", 4);
        host().SetOption("TI Partition: 2nd Image Code Size (blocks)", 6);
        // 142 keeps the 3.0 layout's mark program on a 16-bit part: the low
        // bytes of spare words 0 and 2.
        for (int k = 0; k < 4; k++)
            for (u32 b : bad[k]) {
                Dut(k).PlaceBadBlockMark(b, dev.markUnit);
                if (!Ti() && dev.geometry.busWidth == 16) Dut(k).PlaceBadBlockMark(b, 2);
            }
    }
    u32 MainBytes() const { return dev.geometry.mainUnits * dev.geometry.UnitBytes(); }
    bool Wide() const { return dev.geometry.busWidth == 16; }

    void CheckSocket(int k, const SocketCase& s, const std::vector<u8>& image) {
        SCOPED_TRACE("DUT" + std::to_string(k + 1));
        const u32 ppb = dev.geometry.pagesPerBlock;
        for (u32 l = 0; l < BmpStart(); l++) {
            if (Ti() && TiPadding(l)) continue;
            const auto r = s.repl.find(l);
            // With 142 a logical block sits at its own number unless the socket's map gives it a
            // replacement; 141 needs the bad list as well to work out the place.
            const u32 dest = Ti() ? TiDest(s.bad, s.repl, l) : (r == s.repl.end() ? l : r->second);
            // The step visits just the first and last page: with 64 pages, 0 and 63. It needs at
            // least 2 pages per block, since a step of 0 would never end.
            for (u32 p = 0; p < ppb; p += ppb - 1)
                ASSERT_EQ(Dut(k).Page(dest, p), ImagePage(image, l, p)) << "logical " << l << " page " << p;
        }
        for (u32 b : s.bad) EXPECT_TRUE(Dut(k).PageErased(b, 2)) << b;
        for (u32 c = 0; c < 2; c++) {
            const std::vector<u8> raw = Dut(k).Page(s.bmpPhy + c, 0);
            const BmpView v = ReadBmp(raw, MainBytes(), Wide());
            EXPECT_TRUE(v.signature) << c;
            EXPECT_TRUE(v.parity) << c;
            // The flag tells the two copies apart: 0x0000 in the first, 0xFFFF in the second.
            EXPECT_EQ(v.copyFlag, c ? 0xFFFF : 0x0000);
            EXPECT_EQ(v.entries, Entries(s, MainBytes())) << c;
            const std::vector<u8> pageImage = PageImage(raw, Wide());
            // The expected spare starts erased and stays so for 141. For 142 each 512-byte sector
            // puts 6 code bytes from offset 40 on, so a 2048-byte page fills bytes 40 to 63.
            std::vector<u8> spare(pageImage.size() - MainBytes(), 0xFF);
            if (!Ti())
                for (u32 q = 0; q < MainBytes() / 512; q++)
                    ECC_Monahans_6BYTE(pageImage.data() + 512 * q, spare.data() + 40 + 6 * q, Wide() ? 2 : 1);
            EXPECT_EQ(std::vector<u8>(pageImage.begin() + MainBytes(), pageImage.end()), spare) << c;
            for (u32 p = 1; p < ppb; p++) EXPECT_TRUE(Dut(k).PageErased(s.bmpPhy + c, p)) << p;
        }
    }
};

TEST_P(SequentialJobTest, EverySocketGetsItsLayoutAndBothMapCopies) {
    std::vector<u32> bad[4];
    // The marks come from the same rows that CheckSocket later takes its expected placement from,
    // so the two must stay in step.
    for (int k = 0; k < 4; k++) bad[k] = Sockets()[k].bad;
    BootPart(bad);
    std::vector<u8> image = MakeImage(Image());
    RunJob(image);
    ExpectJobPassed();
    // A failed ASSERT in CheckSocket leaves only that call, so the remaining sockets are still
    // checked.
    for (int k = 0; k < 4; k++) CheckSocket(k, Sockets()[k], image);
}

// More bad blocks than the reserve serves on one socket: it fails alone
// with the reserve text, the others are programmed and verified.
TEST_P(SequentialJobTest, ReserveTooSmallFailsThatSocketOnly) {
    std::vector<u32> bad[4];
    for (int k = 0; k < 4; k++) bad[k] = Sockets()[k].bad;
    // Seven bad blocks are too many for 141 even with BlkBadMax at 8, and five are too many for
    // 142. Row 1 of the table no longer describes this socket, which is why the final loop leaves
    // it out.
    bad[1] = Ti() ? std::vector<u32>{17, 18, 19, 20, 21, 22, 23} : std::vector<u32>{1, 4, 6, 8, 10};
    BootPart(bad);
    std::vector<u8> image = MakeImage(Image());
    RunJob(image);
    EXPECT_EQ(programResult, 0);
    EXPECT_EQ(verifyResult, 0);
    // Without this an empty failure list would let the mask loop pass unnoticed. Mask 0x2 is bit
    // 1, the socket with index 1, logged as DUT2.
    ASSERT_FALSE(host().failures.empty());
    for (const auto& f : host().failures) EXPECT_EQ(f.dutMask, 0x2);
    EXPECT_TRUE(LogHas(host(), "Reserved block array too small, need:" + std::to_string(bad[1].size()) +
                                   " blocks on DUT2 \n"));
    for (u32 b = 248; b < kBlocks; b++) EXPECT_TRUE(Dut(1).PageErased(b, 0)) << b;
    for (int k : {0, 2, 3}) CheckSocket(k, Sockets()[k], image);
}

INSTANTIATE_TEST_SUITE_P(Schemes, SequentialJobTest,
                         ::testing::Values(Case{"ti_X16", 141, &TestDevices::X16}, Case{"ti_Large8", 141, &TestDevices::Large8},
                                           Case{"ti_Small8", 141, &TestDevices::Small8},
                                           Case{"mvecc_X16", 142, &TestDevices::X16},
                                           Case{"mvecc_Large8", 142, &TestDevices::Large8}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Small pages have no room for the MarvelECC codes: the job ends at
// Initialize with class 552.
TEST_F(StdNandTest, MarvelEccRefusesSmallPages) {
    TestDevice d = TestDevices::Small8(kBlocks);
    d.params.ImageBlocks = 24;
    Boot(d, 142);
    // Boot stays outside Raised, so the refusal has to come from Initialize itself.
    const HostError e = Raised([&] { Initialize(); });
    EXPECT_EQ(e.errClass, ERR_ALGO_UNSUPPORTED);
    // The 46 bytes are the offset 40 plus 6 code bytes for the single 512-byte sector.
    EXPECT_EQ(e.msg, "Spare area of 16 bytes cannot hold the sector codes: 46 bytes needed");
}

}  // namespace
