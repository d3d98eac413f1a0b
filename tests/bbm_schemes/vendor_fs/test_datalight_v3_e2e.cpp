// "Datalight FlashFX Pro 3.0" and the 4.1 schemes built on it, end to end:
// whole jobs on the simulated programmer with four sockets, each with its
// own factory bad blocks; the devices are read back and the BMP copies
// decoded by the tests' reader.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/bbm_schemes/vendor_fs/DbbmReader.h"
#include "tests/bbm_schemes/vendor_fs/FlashFx41Spare.h"
#include "tests/bbm_schemes/vendor_fs/FlashFxBmpReader.h"
#include "tests/support/StdNandFixture.h"

namespace {

// 256 blocks: reserve of 6 (blocks 250..255); an image of 24 blocks puts the
// BMP copies at logical blocks 18 and 19.
const u32 kBlocks = 256, kImage = 24, kReserve = 6, kTop = 255, kBmpStart = 18;
const u32 kFree = 0xFFFFFFFFu, kBad = 0x7FFFFFFEu, kCopy = 0x7FFFFFFFu, kRepl = 0x80000000u;

struct Socket {
    std::vector<u32> bad;
    u32 bmpPhy;                  // copy 0; copy 1 is the block above
    std::map<u32, u32> repl;     // bad block -> reserve block
    std::map<u32, u32> entries;  // non-free map entries
};
// No bad block; a bad top block; the block below the top bad (the top block
// replaces); a full reserve with a bad reserve block in the middle.
const Socket kSockets[4] = {
    {{}, 254, {}, {{0, kCopy}, {1, kCopy}}},
    {{3, 255}, 253, {{3, 252}}, {{0, kBad}, {1, kCopy}, {2, kCopy}, {3, kRepl | 3}}},
    {{5, 9, 254}, 252, {{5, 255}, {9, 251}}, {{0, kRepl | 5}, {1, kBad}, {2, kCopy}, {3, kCopy}, {4, kRepl | 9}}},
    {{2, 7, 17, 251},
     254,
     {{2, 253}, {7, 252}, {17, 250}},
     {{0, kCopy}, {1, kCopy}, {2, kRepl | 2}, {3, kRepl | 7}, {4, kBad}, {5, kRepl | 17}}},
};

struct Part {
    const char* name;
    TestDevice (*make)(u32 blocks);
    u16 blockSizeCode;  // 128 KB blocks: 17; 16 KB blocks: the byte count
    u32 scheme = 76;
    const char* schemeName = "Datalight FlashFX Pro 3.0";
};

class DatalightV3JobTest : public StdNandTest, public ::testing::WithParamInterface<Part> {
protected:
    void BootPart(const Socket* sockets) {
        TestDevice d = GetParam().make(kBlocks);
        d.params.ImageBlocks = kImage;
        Boot(d, GetParam().scheme);
        // On a 16-bit part the scheme's mark program takes a block as bad
        // when the low bytes of spare words 0 and 2 are both marked.
        for (int k = 0; k < 4; k++)
            for (u32 b : sockets[k].bad) {
                Dut(k).PlaceBadBlockMark(b, dev.markUnit);
                if (dev.geometry.busWidth == 16) Dut(k).PlaceBadBlockMark(b, 2);
            }
    }
    u32 MainBytes() const { return dev.geometry.mainUnits * dev.geometry.UnitBytes(); }
    bool Wide() const { return dev.geometry.busWidth == 16; }
    // The image on its own block or the reserve block that replaces it, both
    // BMP copies with the expected records and parity, the rest of the BMP
    // blocks erased, and the map naming where each bad block's data went.
    void CheckSocket(int k, const Socket& s, const std::vector<u8>& image) {
        SCOPED_TRACE("DUT" + std::to_string(k + 1));
        const u32 ppb = dev.geometry.pagesPerBlock;
        for (u32 l = 0; l < kBmpStart; l++) {
            const auto r = s.repl.find(l);
            const u32 dest = r == s.repl.end() ? l : r->second;
            for (u32 p = 0; p < ppb; p++)
                ASSERT_EQ(Dut(k).Page(dest, p), ImagePage(image, l, p)) << "logical " << l << " page " << p;
        }
        // Nothing lands on a bad block; its factory mark stays.
        for (u32 b : s.bad) {
            EXPECT_TRUE(Dut(k).PageErased(b, 2)) << b;
            EXPECT_EQ(Dut(k).Unit(b, 0, dev.geometry.mainUnits + dev.markUnit), 0x0000) << b;
        }
        std::vector<u32> want((MainBytes() - 32) / 4, kFree);
        for (auto& e : s.entries) want[e.first] = e.second;
        BmpView copies[2];
        for (u32 c = 0; c < 2; c++) {
            const BmpView v = ReadBmp(Dut(k).Page(s.bmpPhy + c, 0), MainBytes(), Wide());
            EXPECT_TRUE(v.signature) << c;
            EXPECT_TRUE(v.parity) << c;
            EXPECT_TRUE(v.fillers) << c;
            if (GetParam().scheme == 76) {
                EXPECT_TRUE(v.spareErased) << c;
            } else {
                // 4.1: the status byte and the code copies at their
                // defaults; OMAP: spare byte 3 cleared.
                const std::vector<u8> image = PageImage(Dut(k).Page(s.bmpPhy + c, 0), Wide());
                std::vector<u8> want = V41SpareOf(image, MainBytes(), Wide(), V41Spare());
                if (GetParam().scheme == 212) {
                    want.assign(want.size(), 0xFF);
                    want[3] = 0;
                }
                EXPECT_EQ(std::vector<u8>(image.begin() + MainBytes(), image.end()), want) << c;
            }
            EXPECT_EQ(v.copyFlag, c ? 0xFFFF : 0x0000);
            EXPECT_EQ(v.A(), kBlocks - kReserve);
            EXPECT_EQ(v.D(), kReserve);
            EXPECT_EQ(v.B(), GetParam().blockSizeCode);
            EXPECT_EQ(v.entries, want) << "copy " << c;
            for (u32 i = 0; i < v.entries.size(); i++)
                if (v.entries[i] != kFree && (v.entries[i] & kRepl)) {
                    const u32 bad = v.entries[i] & 0x7FFFFFFF;
                    EXPECT_EQ(Dut(k).Page(kTop - i, ppb - 1), ImagePage(image, bad, ppb - 1)) << "entry " << i;
                }
            for (u32 p = 1; p < ppb; p++) EXPECT_TRUE(Dut(k).PageErased(s.bmpPhy + c, p)) << p;
            copies[c] = v;
        }
        EXPECT_TRUE(copies[0].SameRecords(copies[1]));
        // Reserve blocks that hold nothing stay erased.
        for (u32 i = 0; i < kReserve; i++)
            if (want[i] == kFree) {
                EXPECT_TRUE(Dut(k).PageErased(kTop - i, 0)) << "reserve block " << kTop - i;
            }
    }
};

TEST_P(DatalightV3JobTest, EverySocketGetsItsReplacementsAndBothMapCopies) {
    BootPart(kSockets);
    std::vector<u8> image = MakeImage(kImage);
    RunJob(image);
    ExpectJobPassed();
    EXPECT_TRUE(LogHas(host(), std::string("Bad blocking scheme = ") + GetParam().schemeName));
    for (int k = 0; k < 4; k++) {
        EXPECT_TRUE(Dut(k).faults.empty()) << Dut(k).faults.front();
        CheckSocket(k, kSockets[k], image);
    }
}

// A socket with R - 1 bad blocks fails alone after detection, with the
// reserve text; the job goes on and the other sockets are complete.
TEST_P(DatalightV3JobTest, ReserveTooSmallFailsThatSocketOnly) {
    Socket sockets[4] = {kSockets[0], kSockets[1], {{1, 4, 6, 8, 10}, 0, {}, {}}, kSockets[3]};
    BootPart(sockets);
    std::vector<u8> image = MakeImage(kImage);
    RunJob(image);
    EXPECT_EQ(programResult, 0);
    EXPECT_EQ(verifyResult, 0);
    for (const auto& e : host().errors) ADD_FAILURE() << "error " << e.errClass << " " << e.msg;
    ASSERT_FALSE(host().failures.empty());
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host().failures[0].dutMask, 0x4);
    EXPECT_EQ(host().failures[0].address, 0u);
    EXPECT_EQ(host().failures[0].expected, 1);
    for (const auto& f : host().failures) EXPECT_EQ(f.dutMask, 0x4);
    EXPECT_TRUE(LogHas(host(), "Reserved block array too small, need:5 blocks on DUT3 \n"));
    for (u32 b = kTop - kReserve + 1; b <= kTop; b++) EXPECT_TRUE(Dut(2).PageErased(b, 0)) << b;
    for (int k : {0, 1, 3}) CheckSocket(k, kSockets[k], image);
}

// Images the reserve cannot be laid out for: class 553 at Initialize with
// the text, and the algorithm keeps no half-built scheme.
TEST_P(DatalightV3JobTest, ImageSizesRefusedAtInitialize) {
    const std::pair<u32, const char*> cases[] = {{kBlocks + 1, "Image blks exceed device blks"},
                                                 {kReserve - 1, "Image blks (5) fewer than reserved blks (6)"}};
    for (const auto& c : cases) {
        TestDevice d = GetParam().make(kBlocks);
        d.params.ImageBlocks = c.first;
        Boot(d, GetParam().scheme);
        const HostError e = Raised([&] { Initialize(); });
        EXPECT_EQ(e.errClass, ERR_ALGO_FAIL) << c.first;
        EXPECT_EQ(e.msg, c.second);
        TearDown();
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, DatalightV3JobTest,
                         ::testing::Values(Part{"X16", &TestDevices::X16, 17}, Part{"Small8", &TestDevices::Small8, 16384},
                                           Part{"X16_v41", &TestDevices::X16, 17, 210, "Datalight FlashFX Pro 4.1"},
                                           Part{"Large8_v41", &TestDevices::Large8, 17, 210, "Datalight FlashFX Pro 4.1"},
                                           Part{"Small8_v41", &TestDevices::Small8, 16384, 210, "Datalight FlashFX Pro 4.1"},
                                           Part{"X16_v41_OMAP", &TestDevices::X16, 17, 212, "FlashFX Pro 4.1 with OMAP"},
                                           Part{"Large8_v41_OMAP", &TestDevices::Large8, 17, 212, "FlashFX Pro 4.1 with OMAP"},
                                           Part{"Small8_v41_OMAP", &TestDevices::Small8, 16384, 212, "FlashFX Pro 4.1 with OMAP"}),
                         [](const ::testing::TestParamInfo<Part>& i) { return std::string(i.param.name); });

}  // namespace
