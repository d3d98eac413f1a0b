// "XSR with ADI solution" (id 172) and "Samsung GBBM2 XSR" (id 262) end to
// end: whole jobs on the simulated programmer with four sockets, each with
// its own factory bad blocks.
#include <string>
#include <vector>

#include "tests/bbm_schemes/xsr_gbbm/XsrReader.h"
#include "tests/ecc/EccOracle.h"
#include "tests/support/StdNandFixture.h"

namespace {

using namespace xsr_test;

// Runs whole erase, program and verify jobs for schemes 172 and 262, then compares the simulated
// flash with hand-written expectations for each socket. XsrJobTest::Run sets the options, marks
// the bad blocks, runs the job, and leaves the image and the swapped and large flags for the
// checks. Each test calls Run first, compares user blocks raw through Dest, and reads control
// pages through Page. The layout constants are shared by both schemes, and 24 + 8 = 32 puts the
// RBA at the end of the device.
const u32 kBlocks = 32, kRbaStart = 24, kRba = 8;

struct Socket {
    std::vector<u32> bad;
    std::vector<u32> special;  // the special blocks in their logical order
    Pairs unlockedMap, lockedMap;
};

// Follows a bad user block to its replacement through both maps. A block in neither map comes back
// unchanged, and that includes a bad block of the boot area, so 172 uses this only from block 8
// up.
u32 Dest(const Socket& s, u32 block) {
    for (const Pairs* m : {&s.unlockedMap, &s.lockedMap})
        for (auto& pr : *m)
            if (pr.first == block) return pr.second;
    return block;
}

// Any part other than "X16" boots the Small8 device. The value of setting8 goes to
// HOST_FLAG_BYTE_SWAP.
struct JobCase {
    u32 id;
    const char* part;
    int setting8;
};
void PrintTo(const JobCase& c, std::ostream* os) { *os << c.id << "_" << c.part; }

class XsrJobTest : public StdNandTest, public ::testing::WithParamInterface<JobCase> {
protected:
    void Run(const JobCase& c, u32 unlocked, const Socket* sockets) {
        const std::string part = c.part;
        Boot(part == "X16" ? TestDevices::X16(kBlocks) : TestDevices::Small8(kBlocks), c.id);
        host().SetHostFlag(HOST_FLAG_BYTE_SWAP, c.setting8);
        host().SetOption("Unlocked area: Start block", unlocked);
        host().SetOption("RBA area: Start block", kRbaStart);
        host().SetOption("RBA area: Number of blocks", kRba);
        host().SetOption("UBA area: Start block", 1);
        host().SetOption("BootCode SizeBlock", 3);
        host().SetOption("Partition Table Format start size", 0);
        // The list stops at partition 2, so partition 3's ID is the first option found missing.
        // Changing this bound also changes the error text expected below.
        for (u32 n = 1; n <= 2; n++) {
            const std::string b = "Partition " + std::to_string(n) + " ";
            host().SetOption(b + "ID", n);
            host().SetOption(b + "Attribute", 0);
            host().SetOption(b + "Start", 5 * n);
            host().SetOption(b + "Length", 4);
        }
        // The marks have to be on the devices before RunJob, since the job must find them there.
        for (int k = 0; k < 4; k++)
            for (u32 b : sockets[k].bad) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
        image = MakeImage(kBlocks);
        RunJob(image);
        EXPECT_EQ(eraseResult, 0);
        EXPECT_EQ(programResult, 0);
        EXPECT_EQ(verifyResult, 0);
        EXPECT_TRUE(host().failures.empty());
        // The one report: the host's answer to the option that ends the
        // partition list.
        ASSERT_EQ(host().errors.size(), 1u);
        EXPECT_EQ(host().errors[0].msg, "Missing parameter: Partition 3 ID");
        // Only the x16 part with the flag at 0 has exchanged control bytes. The large flag decides
        // where the tests look for the partition table and the map.
        swapped = part == "X16" && c.setting8 == 0;
        large = part == "X16";
    }
    // For control pages only. User pages are compared as they lie on the device, because they must
    // equal the image byte for byte.
    std::vector<u8> Page(int k, u32 block, u32 p) { return Unswapped(Dut(k).Page(block, p), swapped); }
    std::vector<u8> image;
    bool swapped = false, large = false;
};

// 172: boot area 0 .. 7 with the boot loader in 0 .. 2, locked area 8 .. 11,
// unlocked 12 .. 23.
const Socket kAdi[4] = {
    {{}, {24, 25, 26, 27, 31, 30}, {}, {}},
    {{2, 14}, {24, 25, 26, 27, 31, 30}, {{14, 28}}, {}},
    {{9, 31}, {24, 25, 26, 27, 30, 29}, {}, {{9, 28}}},
    {{25}, {24, 26, 27, 28, 31, 30}, {}, {}},
};
class AdiJobTest : public XsrJobTest {};

TEST_P(AdiJobTest, BootUserAndControlBlocks) {
    Run(GetParam(), 12, kAdi);
    const u32 ppb = dev.geometry.pagesPerBlock;
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE("DUT" + std::to_string(k + 1));
        const Socket& s = kAdi[k];
        // The boot loader's three blocks skip a bad block; the user area
        // keeps its block numbers.
        const std::vector<u32> boot = k == 1 ? std::vector<u32>{0, 1, 3} : std::vector<u32>{0, 1, 2};
        // Boot blocks shift past a bad block instead of using the RBA: on DUT 2 logical block 2
        // moves to block 3. Only page 0 of each is compared.
        for (u32 l = 0; l < 3; l++) ASSERT_EQ(Dut(k).Page(boot[l], 0), ImagePage(image, l, 0)) << l;
        // Logical and device numbers agree here, so image block 14 is expected on DUT 2 at block
        // 28.
        for (u32 l = 8; l < 24; l++)
            for (u32 p = 0; p < ppb; p++) ASSERT_EQ(Dut(k).Page(Dest(s, l), p), ImagePage(image, l, p)) << l;
        // Of the six special blocks, entries 2 and 4 carry the pages, and each names the entry
        // after it: on DUT 2 block 26 names 27, and 31 names 30.
        const std::vector<u8> up = Page(k, s.special[2], 0), lp = Page(k, s.special[4], 0);
        EXPECT_EQ(ReadPcb(up).block, s.special[3]);
        EXPECT_EQ(ReadPcb(lp).block, s.special[5]);
        const PartView v = large ? ReadParti(lp, 1024) : ReadParti(Page(k, s.special[4], 2));
        EXPECT_EQ(v.version, 0x00010000u);
        EXPECT_EQ(v.count, 2u);
        const u32 mapPage = large ? 1 : 4;
        EXPECT_EQ(ReadMap(Page(k, s.special[2], mapPage), kRbaStart), s.unlockedMap);
        EXPECT_EQ(ReadMap(Page(k, s.special[4], mapPage), kRbaStart), s.lockedMap);
        // The code follows the 8 mark bytes of the first spare chunk. It is computed over the page
        // after the byte exchange is undone.
        if (large) {
            EXPECT_EQ(Bytes(up, 2048 + 8, 3), oracle::LittleEndianWordCode(up.data()));
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Parts, AdiJobTest,
                         ::testing::Values(JobCase{172, "X16", 0}, JobCase{172, "X16", 1},
                                           JobCase{172, "Small8", 0}),
                         [](const ::testing::TestParamInfo<JobCase>& i) {
                             return std::string(i.param.part) + "_setting8_" + std::to_string(i.param.setting8);
                         });

// 262: user area from block 1, unlocked from 8.
const Socket kThree[4] = {
    {{}, {24, 25, 31}, {}, {}},
    {{3, 12}, {24, 25, 31}, {{12, 26}}, {{3, 30}}},
    {{24, 31}, {25, 26, 30}, {}, {}},
    {{2, 10, 30}, {24, 25, 31}, {{10, 26}}, {{2, 29}}},
};
class Gbbm2XsrJobTest : public XsrJobTest {};

TEST_P(Gbbm2XsrJobTest, UserAndControlBlocksWithSectorCodes) {
    Run(GetParam(), 8, kThree);
    const u32 ppb = dev.geometry.pagesPerBlock;
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE("DUT" + std::to_string(k + 1));
        const Socket& s = kThree[k];
        // The 23 user blocks are 32 less the block below the user area and the 8 of the RBA. Image
        // block l belongs at device block 1 + l, so l = 2 is block 3, found on DUT 2 at block 30.
        for (u32 l = 0; l < 23; l++)
            for (u32 p = 0; p < ppb; p++)
                ASSERT_EQ(Dut(k).Page(Dest(s, 1 + l), p), ImagePage(image, l, p)) << l;
        const std::vector<u8> up = Page(k, s.special[0], 0), lp = Page(k, s.special[2], 0);
        EXPECT_EQ(ReadPcb(up).block, s.special[1]);
        // Unlike the UPCB, which names its partner, the LPCB of this scheme names itself.
        EXPECT_EQ(ReadPcb(lp).block, s.special[2]);
        const std::vector<u8> xp = large ? lp : Page(k, s.special[2], 2);
        EXPECT_EQ(std::string((const char*)xp.data() + (large ? 1024 : 0), 5), "PARTI");
        const u32 mapPage = large ? 1 : 4;
        const std::vector<u8> lm = Page(k, s.special[2], mapPage);
        EXPECT_EQ(Hex4(lm.data()), "FE FC 00 00");
        EXPECT_EQ(ReadMap(lm, kRbaStart), s.lockedMap);
        EXPECT_EQ(ReadMap(Page(k, s.special[0], mapPage), kRbaStart), s.unlockedMap);
        for (u32 p = 0; p < ppb; p++) EXPECT_TRUE(Dut(k).PageErased(s.special[1], p));
        if (!large) continue;
        for (u32 block : {s.special[0], s.special[2]}) {
            // Read raw on purpose: this code covers the sector as it lies on the device, whatever
            // the byte exchange. For c = 3 it starts at byte 2048 + 48 + 8 = 2104.
            const std::vector<u8> raw = Dut(k).Page(block, 0);
            for (int c = 0; c < 4; c++) {
                const std::vector<u8> e = RefCodeWords16(raw.data() + 512 * c);
                EXPECT_EQ(Bytes(raw, 2048 + 16 * c + 8, 4), (std::vector<u8>{e[1], e[0], 0xFF, e[2]}));
            }
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Parts, Gbbm2XsrJobTest,
                         ::testing::Values(JobCase{262, "X16", 0}, JobCase{262, "X16", 1},
                                           JobCase{262, "Small8", 0}),
                         [](const ::testing::TestParamInfo<JobCase>& i) {
                             return std::string(i.param.part) + "_setting8_" + std::to_string(i.param.setting8);
                         });

}  // namespace
