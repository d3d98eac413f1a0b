// Power up and down, the ID checks, initialisation options and bad input.
#include <algorithm>

#include "devices/AlgoCreate.h"
#include "platform/loader.h"
#include "tests/support/StdNandFixture.h"
#include "tests/stdnand/TestScheme.h"

namespace {

// Device, scheme and power state differ from test to test, so Boot is left to the bodies and the
// shared scheme settings alone are put back here.
class PowerTest : public StdNandTest {
protected:
    void SetUp() override { TestScheme() = TestSchemeConfig(); }
};

TEST_F(PowerTest, WrongIdOnOneSocketFailsItInTheSafetyCheck) {
    Boot(TestDevices::X16(16), 1);
    Dut(1).SetId({0xAD, 0xBD});
    Initialize();
    PowerUp();
    ASSERT_FALSE(host().failures.empty());
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::IDCHECK);
    EXPECT_EQ(host().failures[0].dutMask, 0x2);
    // The part answers 0xAD, 0xBD where 0xAD, 0xBC is right, so the first byte passes and the
    // second is the one reported, with the value it should have had. The log names sockets, not
    // DUTs: DUT 2 sits in socket 3.
    EXPECT_EQ(host().failures[0].expected, 0xBC);
    EXPECT_TRUE(LogHas(host(), "StdNand::IDCheckLoop(): failed on socket(s): 3, "));
}

TEST_F(PowerTest, AbsentDeviceFailsTheSafetyCheck) {
    Boot(TestDevices::X16(16), 1);
    Dut(3).SetPresent(false);
    Initialize();
    PowerUp();
    ASSERT_FALSE(host().failures.empty());
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::IDCHECK);
    EXPECT_EQ(host().failures[0].dutMask, 0x8);
}

TEST_F(PowerTest, SafetyCheckStopEndsThePowerUp) {
    Boot(TestDevices::X16(16), 1);
    Dut(0).SetId({0x2C, 0xBC});
    host().SetDutFailAnswer(0);
    Initialize();
    // The stop answer comes out of PowerUp as a raised error, while with the default answer the
    // failure is recorded and the power-up goes on.
    HostError e = Raised([&] { PowerUp(); });
    EXPECT_EQ(e.errClass, ERR_ALGO_FAIL);
    EXPECT_EQ(e.msg, "Unknown error calling IDCheckLoop");
}

TEST_F(PowerTest, ClosedSafetyCheckReadsNoIdBeforeDetection) {
    Boot(TestDevices::X16(16), 1);
    host().SetOption("forcely close safety ID check", 1);
    Dut(1).SetId({0xAD, 0xBD});
    Initialize();
    PowerUp();
    EXPECT_TRUE(host().failures.empty());
    // An empty failure list alone would not show whether the wrong ID was read and ignored, so the
    // device's own count of ID reads is checked as well.
    EXPECT_EQ(Dut(1).counters.idReads, 0u);
}

TEST_F(PowerTest, DeviceThatStaysBusyNamesTheHostOperationThatFoundIt) {
    // Busy from the start: the power-up's reset wait reports a read at 0.
    Boot(TestDevices::X16(16), 1);
    Dut(1).SetStuckBusy(true, true);
    Initialize();
    PowerUp();
    ASSERT_FALSE(host().failures.empty());
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host().failures[0].dutMask, 0x2);
    EXPECT_EQ(host().failures[0].address, 0u);
    EXPECT_TRUE(LogHas(host(), "StdNand::BusyWait(): device still busy during PowerUp on socket(s): 3, "));
    // Stuck in its first block erase: the erase fails the block, and the
    // reset after it names the erase.
    TearDown();
    Boot(TestDevices::X16(16), 1);
    Initialize();
    PowerUp();
    host().failures.clear();
    // Keeping the failed DUT in the job is what lets the reset after the erase meet it again; once
    // removed, it could not produce the second failure.
    board->host.removeFailedDuts = false;
    Dut(2).SetStuckBusy(true);
    Erase();
    ASSERT_GE(host().failures.size(), 2u);
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::ERASE);
    EXPECT_EQ(host().failures[0].dutMask, 0x4);
    // The busy wait of a reset reports as READ even during an erase, so the operation name is
    // found in the log text and not in op.
    EXPECT_EQ(host().failures[1].op, AlgorithmTypes::READ);
    EXPECT_TRUE(LogHas(host(), "StdNand::BusyWait(): device still busy during Erase on socket(s): 2, "));
    // The name of the host operation must be refreshed on each call; a stale one would blame
    // PowerUp here.
    EXPECT_FALSE(LogHas(host(), "StdNand::BusyWait(): device still busy during PowerUp on socket(s): 2, "));
}

TEST_F(PowerTest, IdCheckWithExtraIds) {
    Boot(TestDevices::X16(16), 1);
    host().SetOption("extra ID: check extra IDs", 2);
    host().SetOption("extra ID: 1th ID value", 0x90);
    host().SetOption("extra ID: 2th ID value", 0x55);
    // Bytes 3 and 4 are compared with the two extra IDs. 0x90 matches and 0x54 against 0x55 does
    // not, so a single failure with 0x55 expected is due.
    Dut(2).SetId({0xAD, 0xBC, 0x90, 0x54});
    board->host.removeFailedDuts = false;
    Initialize();
    EXPECT_TRUE(LogHas(host(), "check #2 extra IDs: _0x90_0x55"));
    PowerUp();
    // Power-up may have recorded failures of its own, so the list is emptied to count those of
    // IDCheck alone.
    host().failures.clear();
    EXPECT_TRUE(IDCheck());  // the host lets the others go on
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::IDCHECK);
    EXPECT_EQ(host().failures[0].dutMask, 0x4);
    EXPECT_EQ(host().failures[0].address, 0xED01u);
    EXPECT_EQ(host().failures[0].expected, 0x55);
    // With the host saying stop the check answers false.
    host().failures.clear();
    host().SetDutFailAnswer(0);
    // Taken just before the call, so that a higher count later can come from this IDCheck and
    // nothing earlier.
    const u64 resets = Dut(0).counters.resets;
    EXPECT_FALSE(IDCheck());
    EXPECT_EQ(host().failures.size(), 1u);
    // The early way out still resets the devices (none is left in ID mode).
    EXPECT_GT(Dut(0).counters.resets, resets);
}

TEST_F(PowerTest, IdCheckPassesOnGoodDevices) {
    Boot(TestDevices::X16(16), 1);
    Initialize();
    PowerUp();
    EXPECT_TRUE(IDCheck());
    EXPECT_TRUE(host().failures.empty());
}

TEST_F(PowerTest, PowerDownReportsAChangedBadBlockTable) {
    Boot(TestDevices::X16(16), 1);
    Dut(0).PlaceBadBlockMark(2);
    std::vector<u8> image = MakeImage(4);
    RunJob(image, false);
    ASSERT_TRUE(host().failures.empty());
    // A block of DUT 4 shows a mark by the end of the job.
    Dut(3).PlaceBadBlockMark(12);
    // PowerDown scans the blocks again and compares them with the power-up table. Masks hold one
    // bit per DUT, so DUT 4 turns block 12 from 0x0 to 0x8. Block 2 is 0x1 both times and is not
    // reported.
    PowerDown();
    EXPECT_TRUE(LogHas(host(), "Inconsistent Bad Block Info: Block 12 was 0x0, now it's 0x8\n"));
    ASSERT_EQ(host().failures.size(), 1u);
    EXPECT_EQ(host().failures[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host().failures[0].dutMask, 0x8);
    EXPECT_EQ(host().failures[0].address, 0u);
    EXPECT_EQ(host().failures[0].expected, 0u);
    // The supplies must be off even though the comparison found a difference.
    EXPECT_EQ(host().supplies[0], 0);
    EXPECT_EQ(host().supplies[1], 0);
    EXPECT_EQ(host().supplies[2], 0);
}

TEST_F(PowerTest, SchemeMarkListEntersTheTablesAndIsWrittenOnlyWhenAsked) {
    std::vector<u8> image = MakeImage(5);
    const std::vector<u8> zeros(PageBytes(), 0);
    // Answer 0: the listed blocks join the power-up table (the skip passes
    // them by), the first program writes the scheme's mark pages into them
    // but not where the DUT already found the block bad, and the power-down
    // finds nothing inconsistent.
    Boot(TestDevices::X16(16), kTestSchemeId);
    // DUT 4 has block 3 both as a factory bad block and in the scheme's list, which is the case
    // where no mark page may be written.
    Dut(3).PlaceBadBlockMark(3);
    TestScheme().markBadResult = 0;
    TestScheme().markBad[1] = {2};
    TestScheme().markBad[3] = {3};
    TestScheme().markPages = 2;
    TestScheme().markFill = 0x00;
    RunJob(image, false);
    EXPECT_EQ(programResult, 0);
    EXPECT_EQ(verifyResult, 0);
    EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[2], 0x2);
    EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[3], 0x8);
    EXPECT_EQ(Dut(1).Page(2, 0), zeros);
    EXPECT_EQ(Dut(1).Page(2, 1), zeros);
    EXPECT_TRUE(Dut(1).PageErased(2, 2));
    // On DUT 2 logical block 2 moves on to block 3 because block 2 joined the table. DUT 1 has
    // nothing listed and keeps it in place.
    EXPECT_EQ(Dut(1).Page(3, 0), ImagePage(image, 2, 0));
    EXPECT_EQ(Dut(3).Page(3, 0)[0], 0xFF);  // the factory mark only, no mark page
    EXPECT_EQ(Dut(3).Page(4, 0), ImagePage(image, 3, 0));
    EXPECT_EQ(Dut(0).Page(2, 0), ImagePage(image, 2, 0));
    // A second program after the same power-up writes no mark pages.
    const u64 before = Dut(1).counters.programs;
    ImagePageInfo info = Slice(image, 0, 5);
    EXPECT_EQ(Program(info), 0);
    // 5 blocks of 64 pages make 320; two further mark pages would show as 322.
    EXPECT_EQ(Dut(1).counters.programs - before, 5u * 64);
    PowerDown();
    EXPECT_TRUE(host().failures.empty());
    for (const auto& line : host().eventLog) EXPECT_EQ(line.find("Inconsistent"), std::string::npos) << line;

    // Answer 1: the blocks join the tables but nothing is written, and the
    // power-down does not report them as changed.
    TearDown();
    // SetUp runs once per test and does not cover a second Boot, so the lists of the first half
    // are cleared here.
    TestScheme() = TestSchemeConfig();
    Boot(TestDevices::X16(16), kTestSchemeId);
    TestScheme().markBadResult = 1;
    TestScheme().markBad[1] = {2};
    TestScheme().markPages = 2;
    TestScheme().markFill = 0x00;
    RunJob(image, false);
    EXPECT_EQ(programResult, 0);
    EXPECT_EQ(alg->m_PrimaryBadBlockInfo_p[2], 0x2);
    // Page 0 is blank with answer 1, yet block 2 is still skipped: the next line finds logical
    // block 2 in block 3.
    EXPECT_TRUE(Dut(1).PageErased(2, 0));
    EXPECT_EQ(Dut(1).Page(3, 0), ImagePage(image, 2, 0));
    PowerDown();
    EXPECT_TRUE(host().failures.empty());
    for (const auto& line : host().eventLog) EXPECT_EQ(line.find("Inconsistent"), std::string::npos) << line;
}

TEST_F(PowerTest, PowerUpSuppliesAndNotifications) {
    Boot(TestDevices::X16(16), 1);
    Initialize();
    PowerUp();
    EXPECT_EQ(host().supplies[0], 185);
    EXPECT_EQ(host().supplies[1], 800);
    EXPECT_EQ(host().supplies[2], 170);
    EXPECT_EQ(host().CallCount("BadBlockScanMark"), 2u);
    EXPECT_EQ(alg->m_TS_StreamPos, ~(u64)0);
    EXPECT_EQ(alg->m_FirstCallFlags, 0xFF);
}

// The host's power-up calls in the order they reach it: the supplies (in
// the order the device asks for), the write protection released, the power
// notice, the detection; then what the scheme is told of the bad blocks.
TEST_F(PowerTest, PowerUpOrderOfSuppliesPinsAndSchemeNotices) {
    struct Case {
        const char* name;
        u32 dieModeFlags;
        std::vector<std::string> supplies;
    };
    const Case cases[] = {
        {"core supply first", 0, {"Supply1Set 185 0", "Supply3Set 170 0", "Supply2Set 800 1"}},
        {"bit 31: supply 3 first", 0x80000000u, {"Supply3Set 170 0", "Supply1Set 185 0", "Supply2Set 800 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestScheme() = TestSchemeConfig();
        TestDevice d = TestDevices::X16(16);
        d.parms.DieModeFlags = c.dieModeFlags;
        Boot(d, kTestSchemeId);
        // The scheme's notices carry a DUT mask and a block. DUT 2 alone gives mask 2 for block 5;
        // block 9 is bad on DUTs 1 and 3, so their bits 0x1 and 0x4 join in one notice with mask
        // 5.
        Dut(1).PlaceBadBlockMark(5);
        Dut(0).PlaceBadBlockMark(9);
        Dut(2).PlaceBadBlockMark(9);
        Initialize();
        // Calls made by Boot and Initialize are left out by starting from the current length; the
        // scheme's notices are cleared for the same reason.
        const size_t from = host().calls.size();
        TestScheme().notices.clear();
        PowerUp();
        std::vector<std::string> got;
        for (size_t i = from; i < host().calls.size(); i++) {
            const SimHost::Call& call = host().calls[i];
            const std::string& n = call.name;
            if (n != "Supply1Set" && n != "Supply2Set" && n != "Supply3Set" && n != "PinLevelSet" &&
                n != "DevicePowerNotify" && n != "BadBlockScanMark")
                continue;
            if (n == "PinLevelSet" && call.args[0] == d.params.PinCE) continue;  // chip-enable pulses
            std::string line = n;
            // Pin levels: pin and level only.
            const size_t args = n == "PinLevelSet" ? 2 : call.args.size();
            for (size_t a = 0; a < args; a++) line += " " + std::to_string(call.args[a]);
            got.push_back(line);
        }
        // SE (pin 0 on this part) and write protection low, pin 0xB3 low.
        std::vector<std::string> want = {"PinLevelSet 0 0", "PinLevelSet 12 0", "PinLevelSet 179 0"};
        // The two cases differ in this stretch alone: bit 31 lets supply 3 go ahead of supply 1,
        // while supply 2 stays last.
        want.insert(want.end(), c.supplies.begin(), c.supplies.end());
        const std::vector<std::string> after = {"PinLevelSet 12 1", "PinLevelSet 179 0", "DevicePowerNotify 1",
                                                "BadBlockScanMark 0", "BadBlockScanMark 1"};
        want.insert(want.end(), after.begin(), after.end());
        EXPECT_EQ(got, want);
        // Block 5 bad on DUT 2, block 9 on DUTs 1 and 3.
        EXPECT_EQ(TestScheme().notices,
                  (std::vector<std::string>{"GetBlocksToMarkBad", "NewDevicesNotify", "ReportBadBlock 2 5",
                                            "ReportBadBlock 5 9", "ReportBackBadBlock", "PostBadBlockInfo",
                                            "BadBlocksReadNotify"}));
        TearDown();
    }
}

// ---- initialisation and bad input ----

TEST_F(PowerTest, RealDeviceDefinition) {
    // The algorithm is built through AlgoCreate here and not through Boot, so the test resets the
    // bus and the load state itself.
    Bus::Reset();
    LmLoadStateRestore();
    BrennAlgorithm* a = AlgoCreate();
    ASSERT_NE(a, nullptr);
    StdNand* s = static_cast<StdNand*>(static_cast<FlashAlg*>(a));
    EXPECT_EQ(a->AlgoTypeGet(), 5u);
    EXPECT_EQ(s->m_algo_type & 0x80000000u, 0x80000000u);
    EXPECT_EQ(s->m_BadBlkmarkOffset, 0u);
    EXPECT_EQ(s->m_DataCompMask, 0);
    EXPECT_EQ(s->m_PageWords, 1056u);
    EXPECT_EQ(s->m_PageBytes, 2112u);
    EXPECT_EQ(s->m_DevBlocks, 4096u);
    EXPECT_EQ(s->m_BlkBadMax, 80u);
    FlashAlg* f = static_cast<FlashAlg*>(a);
    EXPECT_EQ(f->GetNumSectors(), 4096u);
    EXPECT_EQ(f->GetDevSectors()[5].StartAddr, 5u * 0x10800);
    // Sector addresses are in words: 64 pages of 1056 words make 67584 = 0x10800 per block. End
    // addresses are inclusive, hence the - 1.
    EXPECT_EQ(f->GetDevSectors()[5].EndAddr, 6u * 0x10800 - 1);
    DEVPINS* pins = a->GetDevPins();
    int unconnected = 0, data = 0;
    for (int i = 0; i < 240; i++) {
        unconnected += pins[i].PinName == 0x1F;
        data += pins[i].PinType == PIN_TYPE_DATA;
    }
    // Of 240 pin entries, 210 carry the unconnected name 0x1F, which leaves 30 others.
    EXPECT_EQ(unconnected, 210);
    EXPECT_EQ(data, 16);
    EXPECT_EQ(a->GetDevParms()->IdWord1, 0xAD);
    int before = theLM_Phapi.AlignedBufCount();
    BrennAlgorithm::AlgorithmDestruct(a);
    // Destroying the algorithm has to give back the one aligned buffer it holds.
    EXPECT_EQ(theLM_Phapi.AlignedBufCount(), before - 1);
}

TEST_F(PowerTest, MissingSchemeOptionAndUnknownScheme) {
    Boot(TestDevices::X16(16), 1);
    host().ClearOption("Bad block handling type");
    HostError e = Raised([&] { Initialize(); });
    EXPECT_EQ(e.errClass, ERR_ALGO_FAIL);
    EXPECT_EQ(e.msg, "Missing parameter: Bad block handling type");
    // Power up and down after the failed set-up: a clear error, and the
    // supplies still go off.
    e = Raised([&] { PowerUp(); });
    EXPECT_EQ(e.errClass, ERR_ALGO_FAIL);
    EXPECT_EQ(e.msg, "Initialization failed");
    // Supply 1 is switched on by hand, as the failed power-up may have left it off. Without that,
    // finding 0 after PowerDown would prove nothing.
    host().Supply1Set(5, 0);
    e = Raised([&] { PowerDown(); });
    EXPECT_EQ(e.msg, "Initialization failed");
    EXPECT_EQ(host().supplies[0], 0);
    // An id no scheme has.
    host().SetOption("Bad block handling type", 2);
    e = Raised([&] { Initialize(); });
    EXPECT_EQ(e.errClass, ERR_ALGO_FAIL);
    // rfind with start 0 matches at the beginning or not at all, so this tests the prefix and
    // leaves the ID that follows open.
    EXPECT_EQ(e.msg.rfind("Unsupported Bad block handling type ID=", 0), 0u) << e.msg;
    // Now a good one: the job runs.
    host().SetOption("Bad block handling type", 1);
    Initialize();
    EXPECT_TRUE(LogHas(host(), "Bad blocking scheme = Skip Bad Blocks"));
    PowerUp();
    EXPECT_TRUE(host().failures.empty());
}

TEST_F(PowerTest, SchemeThatFailsItsSetUpIsBuiltAgain) {
    Boot(TestDevices::X16(16), kTestSchemeId);
    TestScheme().throwInInitialize = true;
    HostError e = Raised([&] { Initialize(); });
    EXPECT_EQ(e.msg, "scheme set-up");
    // A scheme whose set-up threw must not stay behind half built, because the next Initialize
    // keeps a scheme that is already there.
    EXPECT_EQ(alg->m_bb_mgr_p, nullptr);
    TestScheme().throwInInitialize = false;
    Initialize();
    EXPECT_NE(alg->m_bb_mgr_p, nullptr);
    EXPECT_EQ(TestScheme().initializeCalls, 2);
    // A later Initialize keeps the scheme.
    BadBlockMgr* s = alg->m_bb_mgr_p;
    host().SetOption("Bad block handling type", 0);
    Initialize();
    EXPECT_EQ(alg->m_bb_mgr_p, s);
    EXPECT_EQ(TestScheme().initializeCalls, 2);
    EXPECT_NE(alg->m_BBHandlingType, 0u);
}

TEST_F(PowerTest, SchemeMarkOffsetIsKeptAndCheckedAgainstTheSpare) {
    Boot(TestDevices::X16(16), kTestSchemeId);
    TestScheme().markOffset = 4;
    host().SetOption("BB: mark position", 2);
    Initialize();
    // The scheme asks for 4 and the option for 2; the scheme wins. The second Initialize is there
    // because reading the option again could bring the 2 back.
    EXPECT_EQ(alg->m_BadBlkmarkOffset, 4u);
    Initialize();
    EXPECT_EQ(alg->m_BadBlkmarkOffset, 4u);
    TearDown();
    Boot(TestDevices::X16(16), kTestSchemeId);
    // Valid offsets are 0 to 31, so 32 is the first one past the end.
    TestScheme().markOffset = 32;  // the spare area has 32 words
    HostError e = Raised([&] { Initialize(); });
    EXPECT_EQ(e.errClass, ERR_ALGO_FAIL);
    EXPECT_EQ(alg->m_bb_mgr_p, nullptr);
}

// name becomes the test name suffix, for which GoogleTest allows letters, digits and underscores
// and wants no duplicates.
struct OptionCase {
    const char* name;
    const char* option;
    u32 value;
    const char* message;
};

class OptionTest : public PowerTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionTest, RefusedSettings) {
    const OptionCase& c = GetParam();
    Boot(TestDevices::X16(16), 1);
    host().SetOption(c.option, c.value);
    // 1 is a good value for this option, so the refusal has to come from the job type. The
    // comparison goes through std::string to compare text and not pointers.
    if (std::string(c.option) == "Fill00 to Initial BB") host().SetJobType(2);
    HostError e = Raised([&] { Initialize(); });
    EXPECT_EQ(e.errClass, ERR_ALGO_FAIL);
    EXPECT_EQ(e.msg, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Options, OptionTest,
    ::testing::Values(OptionCase{"VerifyLevel30", "Verify Level", 30, "Unexpected setting for Verify Level"},
                      OptionCase{"VerifyAfter2", "Verify After Programming", 2,
                                 "Unexpected setting for Verify After Programming"},
                      OptionCase{"ErrorBits15", "Error bits allowed in one page", 15,
                                 "Error bits allowed in one page exceeds maximum of 14"},
                      OptionCase{"Fill00NotProgramJob", "Fill00 to Initial BB", 1,
                                 "\"Fill00 to Initial BB\" can only be used in Program Job"}),
    [](const ::testing::TestParamInfo<OptionCase>& i) { return std::string(i.param.name); });

TEST_F(PowerTest, AcceptedSettings) {
    Boot(TestDevices::X16(16), 1);
    host().SetOption("BB: max allowed", 16);  // equal to the device's blocks: ignored
    host().SetOption("Verify Level", 25);
    host().SetOption("extra ID: check extra IDs", 11);
    Initialize();
    EXPECT_EQ(alg->m_BlkBadMax, 4u);
    // A level of 25 gives a step of 4, as 100 / 25. The 11 extra IDs asked for above are not
    // refused but leave the count at 0.
    EXPECT_EQ(alg->m_VerifyStep, 4);
    EXPECT_EQ(alg->m_ExtraIDCount, 0u);
    EXPECT_TRUE(LogHas(host(), "Verify Level=25"));
    host().SetOption("Skip Free Pages", 1);
    Initialize();
    EXPECT_TRUE(StdNand::bDisable_TS);
    host().ClearOption("Skip Free Pages");
    Initialize();
    // bDisable_TS is a static member, and a later Initialize does not clear it: once a setting has
    // turned streaming off, taking the option away does not bring it back.
    EXPECT_TRUE(StdNand::bDisable_TS);
}

TEST_F(PowerTest, ImageSliceOutOfRange) {
    Boot(TestDevices::X16(16), 1);
    std::vector<u8> image = MakeImage(4);
    host().SetImage(image);
    Initialize();
    PowerUp();
    // The slice says 4 blocks but holds only 2.
    ImagePageInfo info = Slice(image, 0, 2);
    // num_blks promises more than the data pointers cover. The end of the data is what counts, and
    // it is met as the job goes along, so blocks 0 and 1 go in before block 2 is refused.
    info.num_blks = 4;
    HostError e = Raised([&] { Program(info); });
    EXPECT_EQ(e.errClass, ERR_OUT_OF_RANGE);
    // Blocks inside the slice were programmed; nothing was half reported.
    EXPECT_TRUE(host().failures.empty());
    EXPECT_FALSE(Dut(0).PageErased(1, 63));
    EXPECT_TRUE(Dut(0).PageErased(2, 0));
}

TEST_F(PowerTest, ImageWithAMarkOnAMarkPageIsRefused) {
    Boot(TestDevices::X16(16), 1);
    std::vector<u8> image = MakeImage(2);
    size_t spare = ((size_t)1 * 64 + 1) * PageBytes() + 2048;  // block 1 page 1, spare word 0
    // Image words are big-endian, so this clears the high byte of spare word 0, which is enough to
    // count as a mark.
    image[spare] = 0x00;
    host().SetImage(image);
    Initialize();
    PowerUp();
    ImagePageInfo info = Slice(image, 0, 2);
    HostError e = Raised([&] { Program(info); });
    EXPECT_EQ(e.errClass, ERR_ALGO_FAIL);
    EXPECT_TRUE(LogHas(host(), "Datafile has invalid bad block mark: blk=1, page=1\n"));
    // With the check off the image goes in as it is.
    TearDown();
    Boot(TestDevices::X16(16), 1);
    host().SetOption("Check BB Marker In DataFile", 0);
    host().SetImage(image);
    Initialize();
    PowerUp();
    info = Slice(image, 0, 2);
    EXPECT_EQ(Program(info), 0);
    // Unit 1024 is the first spare word: byte 2048 / 2.
    EXPECT_EQ(Dut(0).Unit(1, 1, 1024), GetBE16(&image[spare]));
}

}  // namespace
