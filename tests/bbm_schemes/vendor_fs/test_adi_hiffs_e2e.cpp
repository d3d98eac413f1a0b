// Scheme 163 "ADI With HiFFS System" end to end: whole jobs on four sockets
// with factory bad blocks in the boot partition, the user blocks and the
// map-block candidates, on the x16 part (host setting 8 at 0 and 1) and the
// 8-bit large-page part; the devices are read back and the map pages
// decoded by the tests' reader.
#include <map>
#include <string>
#include <vector>

#include "tests/bbm_schemes/vendor_fs/AdiMapPage.h"
#include "tests/support/StdNandFixture.h"

namespace {

const u32 kFree = 0x00FFFFFFu, kMapBlk = 0x00FFFFFCu, kBad = 0x00FFFFF9u;

// 64 blocks with at most 4 bad ones: RBA 58 .. 63, map blocks from 58.
struct Socket {
    std::vector<u32> bad;
    std::map<u32, u32> moved;  // logical -> physical where not in place
    std::vector<u32> mapBlocks;
    std::vector<u32> rba;
};
const Socket kSockets[4] = {
    {{}, {}, {58, 59}, {kMapBlk, kMapBlk, kFree, kFree, kFree, kFree}},
    {{1, 12}, {{1, 2}, {2, 3}, {12, 63}}, {58, 59}, {kMapBlk, kMapBlk, kFree, kFree, kFree, 12}},
    {{20, 62}, {{20, 63}}, {58, 59}, {kMapBlk, kMapBlk, kFree, kFree, kBad, 20}},
    {{2, 58}, {{2, 3}}, {59, 60}, {kBad, kMapBlk, kMapBlk, kFree, kFree, 58}},
};

struct Part {
    const char* name;
    TestDevice (*make)(u32 blocks);
    int hostSwap;
};

class AdiHiffsJobTest : public StdNandTest, public ::testing::WithParamInterface<Part> {};

TEST_P(AdiHiffsJobTest, BootSkippedUserBlocksReplacedMapsOnEverySocket) {
    TestDevice d = GetParam().make(64);
    d.params.ImageBlocks = 64;
    d.params.BlkBadMax = 4;
    Boot(d, 163);
    host().SetOption("HiFFS Version", 0);
    host().SetOption("BootCode SizeBlock", 3);
    host().SetHostFlag(8, GetParam().hostSwap);
    for (int k = 0; k < 4; k++)
        for (u32 b : kSockets[k].bad) {
            Dut(k).PlaceBadBlockMark(b, dev.markUnit);
        }
    std::vector<u8> image = MakeImage(64);
    RunJob(image);
    ExpectJobPassed();
    const u32 ppb = dev.geometry.pagesPerBlock;
    const u32 mainBytes = dev.geometry.mainUnits * dev.geometry.UnitBytes();
    const bool swapped = dev.geometry.busWidth == 16 && GetParam().hostSwap == 0;
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE("DUT" + std::to_string(k + 1));
        const Socket& s = kSockets[k];
        for (u32 l = 0; l < 58; l++) {
            if (l >= 3 && l < 8) continue;  // boot blocks past the boot loader
            const auto m = s.moved.find(l);
            const u32 dest = m == s.moved.end() ? l : m->second;
            for (u32 p = 0; p < ppb; p += ppb - 1)
                ASSERT_EQ(Dut(k).Page(dest, p), ImagePage(image, l, p)) << "logical " << l << " page " << p;
        }
        for (u32 c = 0; c < 2; c++) {
            const AdiMapPage v = ReadAdiMapPage(Dut(k).Page(s.mapBlocks[c], 0), mainBytes, swapped);
            EXPECT_TRUE(v.map.magic) << c;
            EXPECT_EQ(v.map.sequence, c);
            std::vector<u32> want = s.rba;
            want.resize(120, 0xFFFFFFFFu);
            EXPECT_EQ(v.map.slots, want) << c;
            EXPECT_TRUE(v.map.sumHolds) << c;
            EXPECT_TRUE(v.spare) << c;
            EXPECT_TRUE(Dut(k).PageErased(s.mapBlocks[c], 1)) << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, AdiHiffsJobTest,
                         ::testing::Values(Part{"X16", &TestDevices::X16, 0}, Part{"X16_HostSwapped", &TestDevices::X16, 1},
                                           Part{"Large8", &TestDevices::Large8, 0}),
                         [](const ::testing::TestParamInfo<Part>& i) { return std::string(i.param.name); });

}  // namespace
