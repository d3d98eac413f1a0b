// "Samsung GBBM2" end to end: a whole job on the simulated programmer with
// the x16 test part in four sockets, each with its own factory bad blocks in
// the user areas, in the RBA and on the places of the special blocks.
#include <string>
#include <vector>

#include "tests/bbm_schemes/xsr_gbbm/XsrReader.h"
#include "tests/support/HostLog.h"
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

// A whole job of scheme `id` on the x16 part with the sockets' bad blocks:
// the job passes, no socket fails, the event log names the scheme, and
// every user block is on its own block or on its replacement.
class XsrJob : public StdNandTest {
protected:
    std::vector<u8> RunOnEverySocket(u32 id, const char* name) {
        Boot(TestDevices::X16(kBlocks), id);
        host().SetOption("Unlocked area: Start block", kUnlocked);
        host().SetOption("RBA area: Start block", kRbaStart);
        host().SetOption("RBA area: Number of blocks", kRba);
        host().SetOption("UBA area: Start block", kUba);
        host().SetOption("OS: Start block", 2);
        host().SetOption("OS: Number of blocks", 2);
        host().SetOption("LPCB location in image file", m_lpcbLocation);
        for (int k = 0; k < 4; k++)
            for (u32 b : kSockets[k].bad) Dut(k).PlaceBadBlockMark(b);
        std::vector<u8> image = MakeImage(kBlocks);
        RunJob(image);
        ExpectJobPassed();
        EXPECT_TRUE(LogHas(host(), std::string("Bad blocking scheme = ") + name));
        const u32 ppb = dev.geometry.pagesPerBlock;
        for (int k = 0; k < 4; k++) {
            SCOPED_TRACE("DUT" + std::to_string(k + 1));
            EXPECT_TRUE(Dut(k).faults.empty()) << Dut(k).faults.front();
            for (u32 l = 0; l < kUserBlocks; l++) {
                const u32 dest = Dest(kSockets[k], kUba + l);
                for (u32 p = 0; p < ppb; p++)
                    if (Dut(k).Page(dest, p) != ImagePage(image, l, p)) {
                        ADD_FAILURE() << "DUT" << k + 1 << " logical " << l << " page " << p;
                        return image;
                    }
            }
        }
        return image;
    }
    u32 m_lpcbLocation = 0;
};

class Gbbm2JobTest : public XsrJob {};

TEST_F(Gbbm2JobTest, ImageAndControlBlocksReachEverySocket) {
    std::vector<u8> image = RunOnEverySocket(33, "Samsung GBBM2");
    const u32 ppb = dev.geometry.pagesPerBlock;
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE("DUT" + std::to_string(k + 1));
        const Socket& s = kSockets[k];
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

// "Samsung GBBM2_UPCB" (id 28) on the same part and bad blocks: every PCB
// page carries the PCB sectors over the image's own sectors 2-3 (UPCB #2
// naming UPCB #1), the LPCB's image page taken from the image's last block
// when "LPCB location in image file" is 1; verify reads the same pages
// back.
class UpcbJobTest : public XsrJob, public ::testing::WithParamInterface<u32> {};

TEST_P(UpcbJobTest, PcbSectorsOverTheImagesPagesOnEverySocket) {
    const u32 location = GetParam();
    m_lpcbLocation = location;
    std::vector<u8> image = RunOnEverySocket(28, "Samsung GBBM2_UPCB");
    const u32 ppb = dev.geometry.pagesPerBlock;
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE("DUT" + std::to_string(k + 1));
        const Socket& s = kSockets[k];
        const u32 blocks[3] = {s.upcb1, s.upcb2, s.lpcb};
        const u32 imageBlock[3] = {kUserBlocks, kUserBlocks + 1, location == 1 ? kBlocks - 1 : kUserBlocks + 2};
        const char* sig[3] = {"ULOCKPCH", "ULOCKPCH", "LOCKPCHD"};
        const u32 field[3] = {s.upcb2, s.upcb1, s.lpcb};
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(i);
            const std::vector<u8> raw = Dut(k).Page(blocks[i], 0);
            const std::vector<u8> img = ImagePage(image, imageBlock[i], 0);
            EXPECT_TRUE(std::equal(img.begin() + 1024, img.begin() + 2048, raw.begin() + 1024));
            const std::vector<u8> pcb = Unswapped(raw);
            for (u32 at : {0u, 512u}) {
                EXPECT_EQ(std::string(pcb.begin() + at, pcb.begin() + at + 8), sig[i]);
                EXPECT_EQ(pcb[at + 10] | pcb[at + 11] << 8, (int)field[i]);
            }
            const std::vector<u8> m = Unswapped(Dut(k).Page(blocks[i], 1));
            for (u32 sector = 0; sector < 4; sector++)
                EXPECT_EQ(ReadMap(m, kRbaStart, 512 * sector),
                          sector >= 2 ? Pairs{} : i == 2 ? s.lockedMap : s.unlockedMap) << sector;
            for (u32 p = 2; p < ppb; p++) EXPECT_TRUE(Dut(k).PageErased(blocks[i], p)) << p;
        }
    }
}
INSTANTIATE_TEST_SUITE_P(LpcbLocation, UpcbJobTest, ::testing::Values(0u, 1u));

}  // namespace
