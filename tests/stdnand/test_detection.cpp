// Initial bad-block detection: the factory marks under the mark position and
// mask options, 8-bit marks in 16-bit words, too many bad blocks, and the
// scheme's table and page-check styles with their fall-back.
#include <algorithm>
#include <cstdio>

#include "tests/support/StdNandFixture.h"
#include "tests/stdnand/TestScheme.h"

namespace {

// Checks which blocks power-up finds bad when marks, tables or programmed pages are planted on
// four simulated devices. Each test boots a part, sets host options and TestScheme() fields,
// plants its data, then calls Initialize and PowerUp and compares the resulting table or the error
// raised. The order matters: detection happens during power-up, so whatever should influence it
// must be in place by then. Table() reads the algorithm's own memory, so it has to be called after
// PowerUp and before TearDown.
class DetectionTest : public StdNandTest {
protected:
    void SetUp() override { TestScheme() = TestSchemeConfig(); }
    // The power-up table: one byte per block, bit k = DUT k+1 found it bad.
    std::vector<u8> Table() const {
        return std::vector<u8>(alg->m_PrimaryBadBlockInfo_p, alg->m_PrimaryBadBlockInfo_p + dev.params.DevBlocks);
    }
};

struct MarkCase {
    const char* name;
    bool use8Bit;
    int optPos, optMask, byteSwap;  // -1: option not set
    u32 unit;                       // spare unit written
    u16 value;                      // value written there
    bool bad;                       // DUT 2's block 6 found bad
};

class MarkTest : public DetectionTest, public ::testing::WithParamInterface<MarkCase> {};

// Compares the whole 16-entry table, not just block 6, so a mark wrongly seen in another block or
// on another socket fails the case too.
TEST_P(MarkTest, FactoryMarkUnderPositionAndMask) {
    const MarkCase& c = GetParam();
    Boot(TestDevices::X16(16), 1, c.use8Bit);
    if (c.optPos >= 0) host().SetOption("BB: mark position", (u32)c.optPos);
    if (c.optMask >= 0) host().SetOption("BB: mark mask", (u32)c.optMask);
    if (c.byteSwap >= 0) host().SetHostFlag(HOST_FLAG_BYTE_SWAP, c.byteSwap);
    Dut(1).PlaceBadBlockMark(6, c.unit, c.value);
    Initialize();
    PowerUp();
    std::vector<u8> t = Table();
    std::vector<u8> want(16, 0);
    if (c.bad) want[6] = 0x2;
    EXPECT_EQ(t, want);
}

// Mask bits are the ones left out of the check: under 0x00FF, the value 0xFF00 counts as 0xFFFF
// and is good, while 0x00FF is bad. A mask of 0xFFFF would hide every mark, so it has no effect.
// The spare area has words 0 to 31, so position 32 is ignored and word 0 is used. In the Byte8
// rows the swap flag picks the half that counts: the low byte when set, the high byte when clear.
INSTANTIATE_TEST_SUITE_P(
    Marks, MarkTest,
    ::testing::Values(MarkCase{"Word0Zero", false, -1, -1, -1, 0, 0x0000, true},
                      MarkCase{"Word0AnyBit", false, -1, -1, -1, 0, 0xFFFE, true},
                      MarkCase{"OtherWordIgnored", false, -1, -1, -1, 1, 0x0000, false},
                      MarkCase{"PositionOption", false, 3, -1, -1, 3, 0x0000, true},
                      MarkCase{"PositionOptionMovesAway", false, 3, -1, -1, 0, 0x0000, false},
                      MarkCase{"PositionOutOfSpareIgnored", false, 32, -1, -1, 0, 0x0000, true},
                      MarkCase{"MaskHighByteOnlyBad", false, -1, 0x00FF, -1, 0, 0x00FF, true},
                      MarkCase{"MaskHighByteOnlyGood", false, -1, 0x00FF, -1, 0, 0xFF00, false},
                      MarkCase{"MaskFFFFIgnored", false, -1, 0xFFFF, -1, 0, 0xFFFE, true},
                      MarkCase{"Byte8OddByteSwapped", true, -1, -1, 1, 0, 0xFF00, true},
                      MarkCase{"Byte8OddByteNotSwapped", true, -1, -1, 0, 0, 0xFF00, false},
                      MarkCase{"Byte8EvenByteNotSwapped", true, -1, -1, 0, 0, 0x00FF, true},
                      MarkCase{"Byte8EvenByteSwapped", true, -1, -1, 1, 0, 0x00FF, false}),
    [](const ::testing::TestParamInfo<MarkCase>& i) { return std::string(i.param.name); });

// Both masks become 0xFFFF when cut to 16 bits. The refusal has to come before programming starts,
// which is checked through programResult still being -1 and through the page count of each device.
TEST_F(DetectionTest, MarkMaskWiderThanTheMarkWordIsRefusedBeforeAnyBlockIsWritten) {
    // Cut to 16 bits, these masks would hide every mark and the job would
    // put image block 3 into DUT 1's factory bad block 3.
    for (u32 mask : {0x1FFFFu, 0xFFFFFFFFu}) {
        Boot(TestDevices::X16(16), 1);
        host().SetOption("BB: mark mask", mask);
        Dut(0).PlaceBadBlockMark(3);
        std::vector<u8> image = MakeImage(8);
        HostError e = Raised([&] { RunJob(image); });
        EXPECT_EQ(e.errClass, ERR_ALGO_FAIL) << std::hex << mask;
        char want[80];
        std::snprintf(want, sizeof want, "BB: mark mask 0x%X exceeds maximum of 0xFFFF", (unsigned)mask);
        EXPECT_EQ(e.msg, want);
        // Nothing programmed: DUT 1 holds its two factory mark pages only.
        EXPECT_EQ(programResult, -1);
        EXPECT_EQ(Dut(0).StoredPages(), 2u);
        for (int k = 1; k < 4; k++) EXPECT_EQ(Dut(k).StoredPages(), 0u) << k;
        // Ends this pass so that the next one can boot again. The framework calls TearDown once
        // more after the test body, so it has to cope with running twice in a row.
        TearDown();
    }
}

// Pages 0 and 1 are the mark pages on these parts. DUT 1's mark on page 1 and DUT 4's on page 0
// each count alone, while DUT 3's on page 5 must leave block 11 good.
TEST_F(DetectionTest, MarksOnEveryPartAndBothMarkPages) {
    struct Part {
        TestDevice (*make)(u32);
    };
    for (Part p : {Part{TestDevices::Large8}, Part{TestDevices::Small8}, Part{TestDevices::X16Small}}) {
        Boot(p.make(16), 1);
        // A mark on the second mark page counts as well.
        Dut(0).PlaceBadBlockMark(3, dev.markUnit, 0x0000, {1});
        Dut(3).PlaceBadBlockMark(9, dev.markUnit, 0x0000, {0});
        Dut(2).PlaceBadBlockMark(11, dev.markUnit, 0x0000, {5});  // not a mark page
        Initialize();
        PowerUp();
        std::vector<u8> t = Table();
        std::vector<u8> want(16, 0);
        want[3] = 0x1;
        want[9] = 0x8;
        EXPECT_EQ(t, want) << dev.geometry.mainUnits << "x" << dev.geometry.busWidth;
        TearDown();
    }
}

TEST_F(DetectionTest, SmallPageX16DefaultMarkFollowsThePositionOption) {
    // 16-bit part with 256 main words: the default mark program is read from
    // the spare start with its code at the mark position.
    Boot(TestDevices::X16Small(16), 1);
    host().SetOption("BB: mark position", 5);
    Dut(1).PlaceBadBlockMark(4, 5, 0x1234);
    Dut(2).PlaceBadBlockMark(7, 0, 0x0000);  // the old position: no longer a mark
    Initialize();
    PowerUp();
    std::vector<u8> want(16, 0);
    want[4] = 0x2;
    EXPECT_EQ(Table(), want);
    // The mark program is a global array that takes on the option's position: code 2 now stands at
    // index 5 and index 0 holds 0.
    EXPECT_EQ(default_BBmark_16bitsmallpage[5], 2);
    EXPECT_EQ(default_BBmark_16bitsmallpage[0], 0);
    EXPECT_EQ(default_BBmark_16bitsmallpage[8], 15);
}

// Six bad blocks out of 16 on one socket are over the limit. If the host lets the job go on, the
// failure is reported for DUT 3 alone; if it answers stop, PowerUp raises an error instead.
TEST_F(DetectionTest, TooManyBadBlocksFailsTheSocket) {
    Boot(TestDevices::X16(16), 1);
    for (u32 b : {2u, 3u, 4u, 5u, 6u, 7u}) Dut(2).PlaceBadBlockMark(b);
    Initialize();
    PowerUp();
    ASSERT_FALSE(host().failures.empty());
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host().failures[0].dutMask, 0x4);
    // With the host saying stop, the power-up fails with the scheme's error.
    TearDown();
    Boot(TestDevices::X16(16), 1);
    for (u32 b : {2u, 3u, 4u, 5u, 6u, 7u}) Dut(2).PlaceBadBlockMark(b);
    host().SetDutFailAnswer(0);
    Initialize();
    HostError e = Raised([&] { PowerUp(); });
    EXPECT_EQ(e.errClass, ERR_ALGO_FAIL);
    EXPECT_EQ(e.msg, "unexpected number or position of bad blocks see eventlog");
}

TEST_F(DetectionTest, TableStyleReadsEachDutsPageThroughTheDataPort) {
    Boot(TestDevices::X16(16), kTestSchemeId);
    TestScheme().style = BBMARK_TABLE;
    TestScheme().tableInfoOk = true;
    host().SetOption("bad block detection", 1);
    std::vector<std::vector<u8>> pages(4);
    for (int k = 0; k < 4; k++) {
        pages[k].assign(PageBytes(), 0);
        // Gives each socket its own byte sequence, so mixed-up sockets or swapped bytes show. DUT
        // 1 starts 0, 3 and DUT 2 starts 1, 5, so their first words must read 0x0003 and 0x0105.
        for (u32 i = 0; i < PageBytes(); i++) pages[k][i] = (u8)(i * (k + 3) + k);
        Dut(k).SetPage(0, 0, pages[k]);
    }
    Initialize();
    PowerUp();
    EXPECT_TRUE(host().failures.empty());
    for (int k = 0; k < 4; k++) {
        ASSERT_EQ(TestScheme().tableRead[k].size(), 1u) << k;
        const std::vector<u16>& got = TestScheme().tableRead[k][0];
        ASSERT_EQ(got.size(), 1056u);
        for (u32 w = 0; w < 1056; w++) ASSERT_EQ(got[w], GetBE16(&pages[k][2 * w])) << "DUT " << k + 1 << " word " << w;
    }
}

// Covers both scheme styles with a scheme that can't answer. Detection 1 fails all four sockets;
// detection 2 goes back to the factory marks, so DUT 4's mark in block 5 must appear in the table.
TEST_F(DetectionTest, FailedStyleFailsAllSocketsOrFallsBackToTheMarks) {
    for (u32 detection : {1u, 2u}) {
        for (int style : {BBMARK_TABLE, BBMARK_PAGECHECK}) {
            Boot(TestDevices::X16(16), kTestSchemeId);
            // SetUp runs once per test, not per pass, so the shared configuration is reset here to
            // keep one pass from leaking into the next.
            TestScheme() = TestSchemeConfig();
            TestScheme().style = style;
            TestScheme().tableInfoOk = false;
            host().SetOption("bad block detection", detection);
            Dut(3).PlaceBadBlockMark(5);
            Initialize();
            HostError e = Raised([&] { PowerUp(); });
            auto& log = host().eventLog;
            if (detection == 1) {
                EXPECT_EQ(e.msg, "Unknown error calling BadBlockMemUpdate");
                ASSERT_FALSE(host().failures.empty());
                EXPECT_EQ(host().failures[0].op, AlgorithmTypes::BADBLOCK);
                EXPECT_EQ(host().failures[0].dutMask, 0x0F);
                EXPECT_NE(std::find(log.begin(), log.end(), "BB mark style As error met\n"), log.end());
            } else {
                // An error class of 0 means that PowerUp raised nothing.
                EXPECT_EQ(e.errClass, 0u) << e.msg;
                EXPECT_TRUE(host().failures.empty());
                EXPECT_NE(std::find(log.begin(), log.end(), "Use BBMARK_DEFAULT BB mark style As error met\n"),
                          log.end());
                EXPECT_EQ(Table()[5], 0x8);
            }
            TearDown();
        }
    }
}

TEST_F(DetectionTest, PageCheckStyleFindsProgrammedPages) {
    Boot(TestDevices::X16(16), kTestSchemeId);
    TestScheme().style = BBMARK_PAGECHECK;
    TestScheme().tableInfoOk = true;
    host().SetOption("bad block detection", 1);
    std::vector<u8> page(PageBytes(), 0xFF);
    page[100] = 0x12;
    Dut(2).SetPage(9, 0, page);
    Initialize();
    PowerUp();
    std::vector<u8> want(16, 0);
    want[9] = 0x4;
    EXPECT_EQ(Table(), want);
    // Byte 100 lies in 16-bit word 50, and the result for that word carries one bit per socket, so
    // DUT 3 gives 0x4.
    EXPECT_EQ(TestScheme().checkResults[9][50], 0x4);
}

TEST_F(DetectionTest, SchemeWithSpecialMarkButNoArrayUsesThePlainMark) {
    Boot(TestDevices::X16(16), kTestSchemeId);
    TestScheme().hasSpecialMark = true;
    TestScheme().specialMark = nullptr;
    Dut(0).PlaceBadBlockMark(8);
    Initialize();
    PowerUp();
    std::vector<u8> want(16, 0);
    want[8] = 0x1;
    EXPECT_EQ(Table(), want);
}

// DUT 1 has word 0 programmed and DUT 2 has words 0 and 1. Only DUT 2 meets both conditions, so
// block 4 reads 0x2, not 0x3.
TEST_F(DetectionTest, SpecialMarkArrayWalk) {
    // {1, 1, 15}: a DUT is marked only when both words are not erased.
    static u16 both[] = {1, 1, 15};
    Boot(TestDevices::X16(16), kTestSchemeId);
    TestScheme().hasSpecialMark = true;
    TestScheme().specialMark = both;
    Dut(0).PlaceBadBlockMark(4, 0, 0x0000);
    Dut(1).PlaceBadBlockMark(4, 0, 0x0000);
    Dut(1).PlaceBadBlockMark(4, 1, 0x0000);
    Initialize();
    PowerUp();
    std::vector<u8> want(16, 0);
    want[4] = 0x2;
    EXPECT_EQ(Table(), want);
}

// The planted mark doesn't zero the whole page, so a page of nothing but zeros shows the fill
// reached it. Page 2 of the same block and the other sockets' block 6 must stay erased.
TEST_F(DetectionTest, Fill00ProgramsZerosIntoMarkPagesOfBadDutsOnly) {
    Boot(TestDevices::X16(16), 1);
    host().SetOption("Fill00 to Initial BB", 1);
    Dut(1).PlaceBadBlockMark(6);
    Initialize();
    PowerUp();
    EXPECT_EQ(Table()[6], 0x2);
    std::vector<u8> zeros(PageBytes(), 0);
    EXPECT_EQ(Dut(1).Page(6, 0), zeros);
    EXPECT_EQ(Dut(1).Page(6, 1), zeros);
    EXPECT_TRUE(Dut(1).PageErased(6, 2));
    for (int k : {0, 2, 3}) EXPECT_TRUE(Dut(k).PageErased(6, 0)) << k;
}

}  // namespace
