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

const std::string kInf1 = "EPIA text of the job";

// Where a part's control pages lie: the map pages of both PCB blocks, the
// partition page (its page and byte offset in the first LPCB), whether the
// 512-byte sectors of a page are doubled (512-word pages of a 16-bit bus
// carry the page's first sector twice) or a 2048-byte page carries four
// sectors, each with its own spare chunk.
struct PartLayout {
    TestDevice (*device)(u32);
    bool x16;
    u32 mapPage;
    u32 partiPage;
    size_t partiAt;
    bool doubled;
    bool fourSector;
};
const PartLayout& Layout(const std::string& part) {
    static const PartLayout kX16 = {TestDevices::X16, true, 1, 0, 1024, false, true};
    static const PartLayout kLarge8 = {TestDevices::Large8, false, 1, 0, 1024, false, true};
    static const PartLayout kSmall8 = {TestDevices::Small8, false, 4, 2, 0, false, false};
    static const PartLayout kX16Word512 = {TestDevices::X16Word512, true, 2, 1, 0, true, false};
    return part == "X16" ? kX16 : part == "Large8" ? kLarge8 : part == "Small8" ? kSmall8 : kX16Word512;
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
    const PartLayout& lay = Layout(c.part);
    Boot(lay.device(kBlocks), c.id);
    host().SetHostFlag(HOST_FLAG_BYTE_SWAP, c.setting8);
    host().SetOption("Unlocked area: Start block", kUnlocked);
    host().SetOption("RBA area: Start block", kRbaStart);
    host().SetOption("RBA area: Number of blocks", kRba);
    host().SetOption("UBA area: Start block", kUba);
    host().SetOption("Partition Table Format start size", 0);
    host().SetOption("NumOfPartEntry", 2);
    host().SetOption("EPIAID", 7);
    host().SetOption("EPIASize", 8);
    host().SetTextOption("EPIAInf1", kInf1);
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
    const bool swapped = lay.x16 && c.setting8 == 0;
    // A control page as the target reads it; on doubled pages its second
    // sector repeats the first and the spare holds only the two marks.
    std::vector<u8> x16Spare(32, 0xFF);
    x16Spare[5] = x16Spare[21] = 0xFE;
    auto control = [&](int k, u32 block, u32 page) {
        const std::vector<u8> v = Unswapped(Dut(k).Page(block, page), swapped);
        if (lay.doubled) {
            EXPECT_EQ(Bytes(v, 512, 512), Bytes(v, 0, 512)) << "block " << block << " page " << page;
            EXPECT_EQ(Bytes(v, 1024, 32), x16Spare) << "block " << block << " page " << page;
        }
        return v;
    };
    // The code in each spare chunk of a four-sector page: scheme 77's 4-byte
    // code of the buffer sector the chunk was built with (`sectorOf`), read
    // as the target reads it; the others' complemented 3-byte code of the
    // sector the chunk follows, over the bytes on the device.
    auto expectCodes = [&](int k, u32 block, u32 page, const u32 (&sectorOf)[4]) {
        const std::vector<u8> raw = Dut(k).Page(block, page);
        const std::vector<u8> v = Unswapped(raw, swapped);
        for (u32 q = 0; q < 4; q++) {
            if (c.id == 77)
                EXPECT_EQ(Bytes(v, 2048 + 16 * q + 8, 4), RefCode4(v.data() + 512 * sectorOf[q]))
                    << "block " << block << " page " << page << " chunk " << q;
            else
                EXPECT_EQ(Bytes(raw, 2048 + 16 * q + 8, 3), RefCodeComplemented(raw.data() + 512 * q))
                    << "block " << block << " page " << page << " chunk " << q;
        }
    };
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
        const std::vector<u8> up = control(k, s.special[2], 0);
        EXPECT_EQ(ReadPcb(up).signature, "ULOCKPCH");
        EXPECT_EQ(ReadPcb(up).block, s.special[3]);
        EXPECT_EQ(ReadMap(control(k, s.special[2], lay.mapPage), kRbaStart), s.unlockedMap);
        const std::vector<u8> lp = control(k, s.special[4], 0);
        EXPECT_EQ(ReadPcb(lp).signature, "LOCKPCHD");
        EXPECT_EQ(ReadPcb(lp).block, c.id == 77 ? s.special[4] : s.special[5]);
        const std::vector<u8> pp = lay.partiPage == 0 ? lp
                                   : lay.x16          ? control(k, s.special[4], lay.partiPage)
                                                      : Dut(k).Page(s.special[4], lay.partiPage);
        const PartView v = ReadParti(pp, lay.partiAt);
        EXPECT_EQ(v.signature, "XSRPARTI");
        EXPECT_EQ(v.count, 2u);
        EXPECT_EQ(ReadMap(control(k, s.special[4], lay.mapPage), kRbaStart), s.lockedMap);
        if (lay.fourSector) {
            // Both maps over the four sectors of their page, each sector
            // twice.
            for (u32 i : {2u, 4u}) {
                const std::vector<u8> m = control(k, s.special[i], lay.mapPage);
                EXPECT_EQ(ReadMaps(m, kRbaStart, {0, 1024}), i == 2 ? s.unlockedMap : s.lockedMap);
                EXPECT_EQ(Bytes(m, 512, 512), Bytes(m, 0, 512));
                EXPECT_EQ(Bytes(m, 1536, 512), Bytes(m, 1024, 512));
                expectCodes(k, s.special[i], lay.mapPage, {0, 0, 0, 0});
            }
            expectCodes(k, s.special[4], 0, {0, 0, 2, 2});
            // Schemes 95 and 112 on 8-bit parts: the EPIA page in both
            // halves after the UPCB page.
            if (c.id != 77 && !lay.x16)
                for (size_t at : {1024u, 1536u}) {
                    const EpiaView e = ReadEpia(up, at);
                    EXPECT_EQ(e.id, 7u) << at;
                    EXPECT_EQ(e.size, 8u) << at;
                    EXPECT_EQ(e.inf1, kInf1) << at;
                    EXPECT_EQ(e.inf2, "") << at;
                    EXPECT_TRUE(e.padded) << at;
                }
        }
        if (lay.doubled) {
            // The map fills both pages after the partition page.
            EXPECT_EQ(control(k, s.special[2], lay.mapPage + 1), control(k, s.special[2], lay.mapPage));
            EXPECT_EQ(control(k, s.special[4], lay.mapPage + 1), control(k, s.special[4], lay.mapPage));
        }
        for (u32 i : {0u, 1u, 5u})
            for (u32 p = 0; p < ppb; p++) EXPECT_TRUE(Dut(k).PageErased(s.special[i], p)) << i << "/" << p;
    }
}
INSTANTIATE_TEST_SUITE_P(Parts, XsrSixJobTest,
                         ::testing::Values(JobCase{77, "X16", 0}, JobCase{77, "X16", 1}, JobCase{77, "Large8", 0},
                                           JobCase{77, "Small8", 0}, JobCase{95, "X16", 0}, JobCase{95, "X16", 1},
                                           JobCase{95, "Large8", 0}, JobCase{95, "Small8", 0},
                                           JobCase{112, "X16", 0}, JobCase{112, "Large8", 0},
                                           JobCase{77, "X16Word512", 0}, JobCase{77, "X16Word512", 1},
                                           JobCase{95, "X16Word512", 0}, JobCase{95, "X16Word512", 1},
                                           JobCase{112, "X16Word512", 0}, JobCase{112, "X16Word512", 1}),
                         [](const ::testing::TestParamInfo<JobCase>& i) {
                             return std::to_string(i.param.id) + "_" + i.param.part + "_setting8_" +
                                    std::to_string(i.param.setting8);
                         });

}  // namespace
