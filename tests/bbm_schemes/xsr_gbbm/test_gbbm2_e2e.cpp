// "Samsung GBBM2" end to end: a whole job on the simulated programmer with
// the x16 test part in four sockets, each with its own factory bad blocks in
// the user areas, in the RBA and on the places of the special blocks.
#include <string>
#include <vector>

#include "tests/bbm_schemes/xsr_gbbm/XsrReader.h"
#include "tests/support/StdNandFixture.h"

namespace {

// Device of 32 blocks: user area from block 1, unlocked area from 8, RBA
// 24..31 (8 blocks: three special blocks and five replacements).
const u32 kUba = 1, kUnlocked = 8, kRbaStart = 24, kRba = 8, kBlocks = 32;
const u32 kUserBlocks = kBlocks - kUba - kRba;  // 23

using xsr_test::Pairs;

struct Socket {
    std::vector<u32> bad;
    u32 upcb1, upcb2, lpcb;
    Pairs unlockedMap, lockedMap;
};
const Socket kSockets[4] = {
    {{}, 24, 25, 31, {}, {}},
    {{3, 12}, 24, 25, 31, {{12, 26}}, {{3, 30}}},
    {{24, 31}, 25, 26, 30, {}, {}},
    {{2, 10, 30}, 24, 25, 31, {{10, 26}}, {{2, 29}}},
};

u32 Dest(const Socket& s, u32 block) {
    for (const Pairs* m : {&s.unlockedMap, &s.lockedMap})
        for (auto& pr : *m)
            if (pr.first == block) return pr.second;
    return block;
}

using xsr_test::ReadMap;

// The device holds 16-bit words; with host setting 8 at 0 the scheme wrote
// its control pages with each byte pair exchanged.
std::vector<u8> Unswapped(const std::vector<u8>& v) { return xsr_test::Unswapped(v, true); }

class Gbbm2JobTest : public StdNandTest {};

TEST_F(Gbbm2JobTest, ImageAndControlBlocksReachEverySocket) {
    Boot(TestDevices::X16(kBlocks), 33);
    host().SetOption("Unlocked area: Start block", kUnlocked);
    host().SetOption("RBA area: Start block", kRbaStart);
    host().SetOption("RBA area: Number of blocks", kRba);
    host().SetOption("UBA area: Start block", kUba);
    host().SetOption("OS: Start block", 2);
    host().SetOption("OS: Number of blocks", 2);
    for (int k = 0; k < 4; k++)
        for (u32 b : kSockets[k].bad) Dut(k).PlaceBadBlockMark(b);
    std::vector<u8> image = MakeImage(kBlocks);
    RunJob(image);
    EXPECT_EQ(eraseResult, 0);
    EXPECT_EQ(programResult, 0);
    EXPECT_EQ(verifyResult, 0);
    for (const auto& f : host().failures)
        ADD_FAILURE() << "failure op " << f.op << " mask " << (int)f.dutMask << " addr 0x" << std::hex
                      << f.address;
    for (const auto& e : host().errors) ADD_FAILURE() << "error " << e.errClass << " " << e.msg;
    EXPECT_NE(std::find(host().eventLog.begin(), host().eventLog.end(),
                        "Bad blocking scheme = Samsung GBBM2"),
              host().eventLog.end());

    const u32 ppb = dev.geometry.pagesPerBlock;
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE("DUT" + std::to_string(k + 1));
        const Socket& s = kSockets[k];
        EXPECT_TRUE(Dut(k).faults.empty()) << Dut(k).faults.front();
        // Every user block, on its own block or on its replacement.
        for (u32 l = 0; l < kUserBlocks; l++) {
            const u32 dest = Dest(s, kUba + l);
            for (u32 p = 0; p < ppb; p++)
                ASSERT_EQ(Dut(k).Page(dest, p), ImagePage(image, l, p)) << "logical " << l << " page " << p;
        }
        // Bad blocks keep their factory marks.
        for (u32 b : s.bad) EXPECT_EQ(Dut(k).Unit(b, 0, dev.geometry.mainUnits), 0x0000) << b;

        // UPCB #1: the "ULOCKPCH" page naming UPCB #2, then the unlocked map.
        const std::vector<u8> pcb = Unswapped(Dut(k).Page(s.upcb1, 0));
        EXPECT_EQ(std::string(pcb.begin(), pcb.begin() + 8), "ULOCKPCH");
        EXPECT_EQ(std::string(pcb.begin() + 512, pcb.begin() + 520), "ULOCKPCH");
        EXPECT_EQ(pcb[10] | pcb[11] << 8, (int)s.upcb2);
        const std::vector<u8> um = Unswapped(Dut(k).Page(s.upcb1, 1));
        EXPECT_EQ(ReadMap(um, kRbaStart), s.unlockedMap);
        EXPECT_EQ(ReadMap(um, kRbaStart, 512), s.unlockedMap);
        EXPECT_TRUE(Dut(k).PageErased(s.upcb1, 2));
        // UPCB #2 stays erased.
        for (u32 p = 0; p < ppb; p++) EXPECT_TRUE(Dut(k).PageErased(s.upcb2, p)) << p;
        // LPCB: "LOCKPCHD" naming itself over the image's sectors 2-3, then
        // the locked map.
        const std::vector<u8> lp0 = Dut(k).Page(s.lpcb, 0);
        const std::vector<u8> img = ImagePage(image, kUserBlocks + 2, 0);
        EXPECT_TRUE(std::equal(img.begin() + 1024, img.begin() + 2048, lp0.begin() + 1024));
        const std::vector<u8> lp = Unswapped(lp0);
        EXPECT_EQ(std::string(lp.begin(), lp.begin() + 8), "LOCKPCHD");
        EXPECT_EQ(lp[10] | lp[11] << 8, (int)s.lpcb);
        EXPECT_EQ(ReadMap(Unswapped(Dut(k).Page(s.lpcb, 1)), kRbaStart), s.lockedMap);
    }
}

}  // namespace
