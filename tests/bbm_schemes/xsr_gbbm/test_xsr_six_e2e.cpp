// The XSR schemes with six special blocks end to end: a whole job on the
// simulated programmer with four sockets, each with its own factory bad
// blocks in the locked and unlocked areas, in the RBA and on the places of
// the special blocks.
#include <string>
#include <vector>

#include "tests/bbm_schemes/xsr_gbbm/XsrReader.h"
#include "tests/support/StdNandFixture.h"

namespace {

using namespace xsr_test;

// 32 blocks: user area from block 1, unlocked area from 8, RBA 24 .. 31
// (six special blocks and two replacements).
const u32 kUba = 1, kUnlocked = 8, kRbaStart = 24, kRba = 8, kBlocks = 32;
const u32 kUserBlocks = kBlocks - kUba - kRba;  // 23

struct Socket {
    std::vector<u32> bad;
    u32 special[6];
    Pairs unlockedMap, lockedMap;
};
const Socket kSockets[4] = {
    {{}, {24, 25, 26, 27, 31, 30}, {}, {}},
    {{3, 12}, {24, 25, 26, 27, 31, 30}, {{12, 28}}, {{3, 29}}},
    {{24, 31}, {25, 26, 27, 28, 30, 29}, {}, {}},
    {{2, 30}, {24, 25, 26, 27, 31, 29}, {}, {{2, 28}}},
};

u32 Dest(const Socket& s, u32 block) {
    for (const Pairs* m : {&s.unlockedMap, &s.lockedMap})
        for (auto& pr : *m)
            if (pr.first == block) return pr.second;
    return block;
}

struct JobCase {
    u32 id;
    const char* part;
    int setting8;
};
void PrintTo(const JobCase& c, std::ostream* os) { *os << c.id << "_" << c.part; }

class XsrSixJobTest : public StdNandTest, public ::testing::WithParamInterface<JobCase> {};

TEST_P(XsrSixJobTest, ImageAndControlBlocksReachEverySocket) {
    const JobCase& c = GetParam();
    const std::string part = c.part;
    Boot(part == "X16" ? TestDevices::X16(kBlocks)
                       : part == "Large8" ? TestDevices::Large8(kBlocks) : TestDevices::Small8(kBlocks),
         c.id);
    host().SetHostFlag(HOST_FLAG_BYTE_SWAP, c.setting8);
    host().SetOption("Unlocked area: Start block", kUnlocked);
    host().SetOption("RBA area: Start block", kRbaStart);
    host().SetOption("RBA area: Number of blocks", kRba);
    host().SetOption("UBA area: Start block", kUba);
    host().SetOption("Partition Table Format start size", 0);
    host().SetOption("NumOfPartEntry", 2);
    host().SetOption("EPIAID", 7);
    host().SetOption("EPIASize", 8);
    for (u32 n = 1; n <= 2; n++) {
        const std::string b = "Partition " + std::to_string(n) + " ";
        host().SetOption(b + "ID", n);
        host().SetOption(b + "Attribute", 0);
        host().SetOption(b + "Start", 5 * n);
        host().SetOption(b + "Length", 4);
    }
    for (int k = 0; k < 4; k++)
        for (u32 b : kSockets[k].bad) Dut(k).PlaceBadBlockMark(b, dev.markUnit);
    std::vector<u8> image = MakeImage(kBlocks);
    RunJob(image);
    EXPECT_EQ(eraseResult, 0);
    EXPECT_EQ(programResult, 0);
    EXPECT_EQ(verifyResult, 0);
    EXPECT_TRUE(host().failures.empty());
    // The one report is the host's answer to the option that ends the
    // partition list (scheme 77 reads the list until an option is missing).
    for (const auto& e : host().errors) EXPECT_EQ(e.msg, "Missing parameter: Partition 3 ID");
    EXPECT_LE(host().errors.size(), c.id == 77 ? 1u : 0u);

    const u32 ppb = dev.geometry.pagesPerBlock;
    const bool swapped = part == "X16" && c.setting8 == 0;
    const bool large = part != "Small8";
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE("DUT" + std::to_string(k + 1));
        const Socket& s = kSockets[k];
        EXPECT_TRUE(Dut(k).faults.empty());
        for (u32 l = 0; l < kUserBlocks; l++) {
            const u32 dest = Dest(s, kUba + l);
            for (u32 p = 0; p < ppb; p++)
                ASSERT_EQ(Dut(k).Page(dest, p), ImagePage(image, l, p)) << "logical " << l << " page " << p;
        }
        // The first UPCB: "ULOCKPCH" naming the second, then the unlocked
        // map; the first LPCB: "LOCKPCHD", the partition page and the
        // locked map.
        const std::vector<u8> up = Unswapped(Dut(k).Page(s.special[2], 0), swapped);
        EXPECT_EQ(ReadPcb(up).signature, "ULOCKPCH");
        EXPECT_EQ(ReadPcb(up).block, s.special[3]);
        const std::vector<u8> um = Unswapped(Dut(k).Page(s.special[2], large ? 1 : 4), swapped);
        EXPECT_EQ(ReadMap(um, kRbaStart), s.unlockedMap);
        const std::vector<u8> lp = Unswapped(Dut(k).Page(s.special[4], 0), swapped);
        EXPECT_EQ(ReadPcb(lp).signature, "LOCKPCHD");
        EXPECT_EQ(ReadPcb(lp).block, c.id == 77 ? s.special[4] : s.special[5]);
        const PartView v = large ? ReadParti(lp, 1024) : ReadParti(Dut(k).Page(s.special[4], 2));
        EXPECT_EQ(v.signature, "XSRPARTI");
        EXPECT_EQ(v.count, 2u);
        EXPECT_EQ(ReadMap(Unswapped(Dut(k).Page(s.special[4], large ? 1 : 4), swapped), kRbaStart),
                  s.lockedMap);
        for (u32 i : {0u, 1u, 5u})
            for (u32 p = 0; p < ppb; p++) EXPECT_TRUE(Dut(k).PageErased(s.special[i], p)) << i << "/" << p;
    }
}
INSTANTIATE_TEST_SUITE_P(Parts, XsrSixJobTest,
                         ::testing::Values(JobCase{77, "X16", 0}, JobCase{77, "X16", 1}, JobCase{77, "Large8", 0},
                                           JobCase{77, "Small8", 0}, JobCase{95, "X16", 0}, JobCase{95, "X16", 1},
                                           JobCase{95, "Large8", 0}, JobCase{95, "Small8", 0},
                                           JobCase{112, "X16", 0}, JobCase{112, "Large8", 0}),
                         [](const ::testing::TestParamInfo<JobCase>& i) {
                             return std::to_string(i.param.id) + "_" + i.param.part + "_setting8_" +
                                    std::to_string(i.param.setting8);
                         });

}  // namespace
