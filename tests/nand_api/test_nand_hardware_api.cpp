// The controller driver against the register-level controller model: variant
// identification, self tests and their failures, pins, the processor-driven
// gang data path, the state-machine engine and the streaming engine.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host_link/LM_Phapi.h"
#include "nand_api/NANDHardwareAPI.h"
#include "platform/bus.h"
#include "platform/cpu.h"
#include "platform/loader.h"
#include "platform/ose.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/HostLog.h"
#include "sim/SimBoard.h"
#include "sim/SimBoardMap.h"
#include "sim/SimCpu.h"

using namespace SimMap;

namespace {

// Shared fixture for the driver tests. A test calls Make to build a simulated board and a driver
// on it, then Init to bring the driver up, and then drives the driver while reading results from
// the models, the host's call records and the RAM log. Make and Init are separate so that a test
// can change the version register or plant a fault before Initialize sees the hardware.
class DriverTest : public ::testing::Test {
protected:
    // Bus, load state and RAM log are global, so they are reset here. Tests search the log for
    // text that must be absent, and lines left by an earlier test would spoil that.
    void SetUp() override {
        Bus::Reset();
        LmLoadStateRestore();
        RamlogClear();
    }
    // The driver goes first because deleting it writes controller registers, which need the
    // board's models. Some tests call TearDown and SetUp themselves to start over on a second
    // board. The null checks and cleared pointer let the framework's own call follow without
    // deleting twice.
    void TearDown() override {
        if (api) {
            api->DeleteObj();
            api = nullptr;
        }
        board.reset();
        LmLoadStateRestore();
        Cpu::SetCore(nullptr);
        Bus::Reset();
    }
    // The host is registered with theLM_Phapi before the driver object is created. Initialize is
    // not called here, so the driver returned is still unconfigured.
    void Make(SimFpgaVariant v = SimFpgaVariant::Accelerated, u8 rev = 5,
              SimNandGeometry g = SimNandGeometry::X16(16)) {
        board.reset(new SimBoard(SimBoardConfig{v, rev, g}));
        theLM_Phapi.LMRegisterAPI(&board->host);
        api = NANDHardwareAPI::CreateObj();
        ASSERT_NE(api, nullptr);
    }
    // Initialize, returning the error it raised (class 0: none).
    HostError Init(bool legacy = false) {
        return Raised([&] { EXPECT_EQ(api->Initialize(&board->host, legacy), 0); });
    }
    // Processor-driven cycles as the algorithm makes them.
    void Cmd(u8 c) {
        // CLE is high only around the one write, so the device latches the byte as a command.
        // Leaving it high would turn later address or data cycles into commands.
        api->SetCLE(true);
        IoWrite16(api->m_gang_port_p, c);
        api->SetCLE(false);
    }
    // Sends one row per DUT in parallel: two zero column cycles, then three row bytes, low byte
    // first. Row 66 goes out as 0x42, 0x00, 0x00. With rowOnly the two column cycles are left out.
    void Addr(const u32 rows[4], bool rowOnly = false) {
        if (!rowOnly) {
            const u16 z[4] = {0, 0, 0, 0};
            api->AddrWriteSet(z);
            api->AddrWriteSet(z);
        }
        for (int b = 0; b < 3; ++b) {
            u16 a[4];
            for (int k = 0; k < 4; ++k) a[k] = (u16)((rows[k] >> (8 * b)) & 0xFF);
            api->AddrWriteSet(a);
        }
    }
    void Addr(u32 row) {
        const u32 r[4] = {row, row, row, row};
        Addr(r);
    }
    // Status poll until every active DUT is ready (one read: the model
    // charges the wait).
    void WaitReady() {
        // Mask bits that are set are ignored, so 0xFFBF leaves just bit 6, the ready bit of the
        // status byte, to be compared with 0x40. A result of 0 means no active DUT differs. The
        // compare and mask ports keep these values, so a data compare after this must load its own
        // mask.
        Cmd(0x70);
        IoWrite16(board->host.ComparePortGet(), 0x40);
        IoWrite16(board->host.CompareMaskPortGet(), 0xFFBF);
        EXPECT_EQ(IoRead16(board->host.GangDataPortGet()), 0u);
    }
    // Opens a page read at column 0. The next gang reads or compares take the page data from its
    // first unit, so a second compare of the same page from the start needs a new StartRead.
    void StartRead(u32 row) {
        Cmd(0x00);
        Addr(row);
        Cmd(0x30);
    }
    // Address words of the state machine (style 3: two column cycles).
    static void SmAddr(const u32 rows[4], u32 out[5]) {
        out[0] = out[1] = 0;
        for (int b = 0; b < 3; ++b) {
            out[2 + b] = 0;
            // Byte lane k of a word belongs to DUT k+1. Rows 64, 64, 128, 64 give 0x40804040 as
            // the first row word and 0 for the two above it.
            for (int k = 0; k < 4; ++k) out[2 + b] |= ((rows[k] >> (8 * b)) & 0xFF) << (8 * k);
        }
    }
    // Brings the state machine to a known setup in the order defaults, parameters, pins. pageUnits
    // counts data-width units, so 1056 at width 16 is a page of 2112 bytes. Fields not set here
    // stay zero through the memset.
    void InitSm(u32 width = 16, u32 pageUnits = 1056) {
        NAND_API_PARMS p;
        std::memset(&p, 0, sizeof p);
        p.PageSize = pageUnits;
        p.NumAddrBytes = 5;
        p.DataWidth = width;
        p.TwoByteReadCmd = 1;
        api->SetFPGADefaults();
        api->SM_InitNandParameters(&p);
        api->InitPins(8, 10, 0xBB, 0xBC, 0xBD);
    }
    u32 Reg(u32 off) const { return board->fpga.Reg(off); }
    // Byte i is i * 7 + seed, cut to 8 bits: seed 3 gives 3, 10, 17. As 7 is odd, the values run
    // through all 256 before repeating. Two patterns with different seeds below 256 differ in
    // every byte, so swapped pages cannot compare equal.
    static std::vector<u8> Pattern(size_t n, u8 seed) {
        std::vector<u8> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = (u8)(i * 7 + seed);
        return v;
    }

    std::unique_ptr<SimBoard> board;
    // Released through DeleteObj, not delete, and not owned by a smart pointer. It must be gone
    // before board is, which TearDown takes care of.
    NANDHardwareAPI* api = nullptr;
};

// ------------------------------------------------------ identification

struct IdCase {
    const char* name;
    // Whole version register: the low 16 bits carry the version and the bits from 24 up the
    // revision, so 0x0300F110 is version 0xF110, revision 3.
    u32 raw;
    bool speedUp, ts, dutCe, selfTest;
    const char* line;  // variant line posted (null: none)
};

class Identification : public DriverTest, public ::testing::WithParamInterface<IdCase> {};

TEST_P(Identification, VariantAndCapabilities) {
    const IdCase& c = GetParam();
    Make();
    // Make built an accelerated controller of revision 5, and only the register value is replaced.
    // The capabilities checked below therefore come from what the driver reads, not from a
    // different model.
    board->fpga.SetVersionRegister(c.raw);
    HostError e = Init();
    ASSERT_EQ(e.errClass, 0u) << e.msg;
    EXPECT_EQ(api->SpeedUpInstalled(), c.speedUp);
    EXPECT_EQ(api->IsTSSupported(), c.ts);
    EXPECT_EQ(api->IsDUTSpecificCESupported(), c.dutCe);
    // The self tests leave their names in the RAM log, so the log shows whether they ran. The
    // table expects them for the accelerated and streaming versions and not for the others.
    EXPECT_EQ(RamlogText().find("FPGARegisterTest") != std::string::npos, c.selfTest);
    EXPECT_EQ(RamlogText().find("FPGATest_BRAM") != std::string::npos, c.selfTest);
    if (c.line) {
        EXPECT_TRUE(LogHas(board->host, c.line)) << c.line;
    }
    size_t expectedLines = c.line ? 2 : 1;  // the version line, then the variant line
    EXPECT_EQ(board->host.eventLog.size(), expectedLines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Identification,
    ::testing::Values(IdCase{"standard8", 0x00000008, false, false, false, false, "Using standard FPGA (0x8)"},
                      IdCase{"standard12", 0x03000012, false, false, false, false, "Using standard FPGA (0x12)"},
                      IdCase{"tsop", 0x0000F019, false, false, false, false, "Using Nandx16 TSOP FPGA (0xF019)"},
                      IdCase{"unlisted", 0x0000E000, false, false, false, false, nullptr},
                      IdCase{"accel_rev3", 0x0300F110, true, false, false, true,
                             "Using Nand accelerated FPGA (0xF110; revision 3)"},
                      IdCase{"accel_rev4", 0x0400F111, true, false, false, true,
                             "Using Nand accelerated FPGA (0xF111; revision 4)"},
                      IdCase{"accel_rev5", 0x0500F111, true, false, true, true,
                             "Using Nand accelerated FPGA (0xF111; revision 5)"},
                      IdCase{"accel_rev6", 0x0600F111, true, false, true, true,
                             "Using Nand accelerated FPGA (0xF111; revision 6)"},
                      IdCase{"stream_rev2", 0x0200F112, true, true, false, true,
                             "Using Nand-TS FPGA (0xF112; revision 2)"},
                      IdCase{"stream_rev3", 0x0300F112, true, true, false, true,
                             "Using Nand-TS FPGA (0xF112; revision 3)"}),
    [](const ::testing::TestParamInfo<IdCase>& i) { return std::string(i.param.name); });

struct RefusedCase {
    const char* name;
    u32 raw;
    u32 errClass;
    const char* msg;
    // What SpeedUpInstalled reports after the refusal. It differs by version: an obsolete
    // streaming controller has already been marked as accelerated when the revision is turned
    // down, an obsolete accelerated one has not.
    bool speedUpAfter;
};

class Refused : public DriverTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, VersionOrRevision) {
    const RefusedCase& c = GetParam();
    Make();
    board->fpga.SetVersionRegister(c.raw);
    HostError e = Init();
    EXPECT_EQ(e.errClass, c.errClass);
    EXPECT_EQ(e.msg, c.msg);
    EXPECT_EQ(e.file, "NANDAPI");
    EXPECT_EQ(api->SpeedUpInstalled(), c.speedUpAfter);
    // A refusal has to come before the register self test, so its name must not be in the log.
    EXPECT_EQ(RamlogText().find("FPGARegisterTest"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refused,
    ::testing::Values(RefusedCase{"version7", 0x00000007, 553, "wrong FPGA version", false},
                      RefusedCase{"accel_rev2", 0x0200F111, 32, "obsolete FPGA revision 0x2", false},
                      RefusedCase{"stream_rev1", 0x0100F112, 32, "obsolete FPGA revision 0x1", true}),
    [](const ::testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.name); });

TEST_F(DriverTest, VersionSevenPostsWhatItExpects) {
    Make();
    board->fpga.SetVersionRegister(7);
    Init();
    EXPECT_TRUE(LogHas(board->host, "FPGA version (0x7; revision 0)"));
    EXPECT_TRUE(LogHas(board->host, "I expect to see a standard FPGA version 8 or higher, but this is version 0x7"));
}

// With no host, Initialize returns 1 and leaves the register addresses at 0. TearDown still
// deletes this driver, so deletion also has to work on an object that was never initialized.
TEST_F(DriverTest, NullHostSetsNothingUp) {
    Make();
    EXPECT_EQ(api->Initialize(nullptr, false), 1);
    EXPECT_EQ(api->m_NAND_CTRL_REG, 0u);
}

// ---------------------------------------------------------- self tests

struct SelfTestFault {
    const char* name;
    SimFpgaVariant variant;
    u8 rev;
    // Selects which fields count: a register fault uses offset and count, a stuck bit uses ram and
    // offset, there a byte offset into that RAM. The remaining field is only a filler in the
    // table.
    int kind;  // 0 register read fault, 1 RAM stuck bit
    u32 offset;
    SimFpgaRam ram;
    u64 count;  // reads affected (register faults)
    const char* msg;
};

class SelfTestFaults : public DriverTest, public ::testing::WithParamInterface<SelfTestFault> {};

// Faults are planted between Make and Init because the self tests run inside Initialize. The
// message code has to identify the failing part, and the RAM rows include last bytes such as
// 0x1FFF and 0x47FF, so a test pattern that stops short would be noticed.
TEST_P(SelfTestFaults, ReportTheFailingPart) {
    const SelfTestFault& c = GetParam();
    Make(c.variant, c.rev);
    if (c.kind == 0)
        board->fpga.SetRegisterReadFault(c.offset, 0x0010, 0x0010, 0, c.count);
    else
        board->fpga.SetRamStuckBit(c.ram, c.offset, 0x01, true);
    HostError e = Init();
    EXPECT_EQ(e.errClass, 32u);
    EXPECT_EQ(e.msg, c.msg);
    EXPECT_EQ(board->host.HostMemOutstanding(), 0u);  // the pattern buffer is given back
}

INSTANTIATE_TEST_SUITE_P(
    Table, SelfTestFaults,
    ::testing::Values(
        SelfTestFault{"compare_port", SimFpgaVariant::Accelerated, 5, 0, kComparePort, SimFpgaRam::Bram1, ~0ull,
                      "FPGARegisterTest failed - code 1\n"},
        SelfTestFault{"dut3_wdata", SimFpgaVariant::Accelerated, 5, 0, kDutWData + 4, SimFpgaRam::Bram1, ~0ull,
                      "FPGARegisterTest failed - code 4\n"},
        // One wrong read in the first window of the first round is enough.
        SelfTestFault{"strobe_once", SimFpgaVariant::Streaming, 2, 0, kWStrobe, SimFpgaRam::Bram1, 2,
                      "FPGARegisterTest failed - code 6\n"},
        SelfTestFault{"pin_ctrl", SimFpgaVariant::Accelerated, 3, 0, kPinCtrl, SimFpgaRam::Bram1, ~0ull,
                      "FPGARegisterTest failed - code 7\n"},
        SelfTestFault{"bram1", SimFpgaVariant::Accelerated, 5, 1, 0x103, SimFpgaRam::Bram1, 0,
                      "Reset to solve: BRAM failed - code 1"},
        SelfTestFault{"bram3", SimFpgaVariant::Accelerated, 4, 1, 0x1FFF, SimFpgaRam::Bram3, 0,
                      "Reset to solve: BRAM failed - code 2"},
        SelfTestFault{"addr_ram", SimFpgaVariant::Accelerated, 5, 1, 0x7, SimFpgaRam::AddrRam, 0,
                      "Reset to solve: BRAM failed - code 51"},
        SelfTestFault{"page_ram_tail", SimFpgaVariant::Streaming, 2, 1, 0x47FF, SimFpgaRam::PageRam, 0,
                      "Reset to solve: BRAM failed - code 2"}),
    [](const ::testing::TestParamInfo<SelfTestFault>& i) { return std::string(i.param.name); });

TEST_F(DriverTest, SelfTestPatternBufferIsSizedPerVariantAndChecked) {
    Make(SimFpgaVariant::Streaming, 2);
    ASSERT_EQ(Init().errClass, 0u);
    bool sawFullPageRam = false;
    // Looks through the recorded host calls for an allocation of 0x4800 bytes, the size of the
    // whole page RAM. A smaller pattern could not reach the tail of that RAM in one pass.
    for (const SimHost::Call& c : board->host.calls)
        if (c.name == "HostMemAlloc" && c.args[0] == 0x4800) sawFullPageRam = true;
    EXPECT_TRUE(sawFullPageRam);
    // No memory: reported before anything is touched.
    board->host.FailHostMemAfter(1);
    HostError e = Init();
    EXPECT_EQ(e.errClass, 553u);
    EXPECT_EQ(e.msg, "FPGATest_BRAM: no memory for the test pattern");
}

TEST_F(DriverTest, SelfTestsCostAboutTenMillionAccessesAndLeaveRamsClear) {
    Make();
    // Counted from after Make, so building the board is not included. The lower bound catches a
    // self test that was cut short or skipped, the upper one a test that has grown much slower.
    u64 before = Bus::AccessCount();
    ASSERT_EQ(Init().errClass, 0u);
    u64 n = Bus::AccessCount() - before;
    EXPECT_GT(n, 8000000u);
    EXPECT_LT(n, 12000000u);
    const u8* b1 = board->fpga.Ram(SimFpgaRam::Bram1);
    EXPECT_TRUE(std::all_of(b1, b1 + 0x2000, [](u8 v) { return v == 0; }));
}

TEST_F(DriverTest, EngineResetChecks) {
    struct C {
        u32 off;
        u32 mask;
        const char* msg;
    };
    // Each row forces a bit to read as 1 that must read 0 after a reset. The first four are caught
    // while clearing the engine, the last by the read-back of a switch mask register.
    const C cases[] = {{kSmCtrl, 0x1, "Clear: SM busy fail"},
                       {kSmCtrl, 0x100, "Clear: SM reset failed"},
                       {kSmCompQ, 0x4, "Clear: Compare result reset failed"},
                       {kSmBitErr, 0x40, "Clear: BitError result reset failed"},
                       {kSmSwitchMask0 + 8, 0x1, "SetFPGADefaults: Register reset fail"}};
    for (const C& c : cases) {
        SCOPED_TRACE(c.msg);
        Make();
        ASSERT_EQ(Init().errClass, 0u);
        // Set only after Init has succeeded, so the error can only come from the SetFPGADefaults
        // call below.
        board->fpga.SetRegisterReadFault(c.off, c.mask, c.mask);
        HostError e = Raised([&] { api->SetFPGADefaults(); });
        EXPECT_EQ(e.errClass, 32u);
        EXPECT_EQ(e.msg, c.msg);
        // Deleting the driver also resets engine registers. With the fault still in place, that
        // could raise an error outside Raised.
        board->fpga.ClearFaults();
        // The error leaves the reset half done, so the next case starts on a new board and driver.
        TearDown();
        SetUp();
    }
}

TEST_F(DriverTest, ResetHoldWaitsForTimerChangeAndIsBounded) {
    Make();
    ASSERT_EQ(Init().errClass, 0u);
    SimCpu* cpu = board->cpu();
    // Starting at 0xFFFF makes the next count smaller than the first. The hold must wait for a
    // changed value, not a larger one, and ends after two reads: the starting value and the first
    // different one.
    cpu->SetTimer(0xFFFF);  // the next count wraps to 0
    u64 r0 = cpu->TimerReads();
    api->SM_Clear();
    EXPECT_EQ(cpu->TimerReads() - r0, 2u);
    // With the timer frozen, the wait has to give up by itself. The 100001 reads are the starting
    // one plus 100000 polls.
    cpu->SetTimerStep(0);  // a timer that never moves
    r0 = cpu->TimerReads();
    api->SM_Clear();
    EXPECT_EQ(cpu->TimerReads() - r0, 100001u);
}

// ---------------------------------------------------------------- pins

TEST_F(DriverTest, PinAssignmentOnAcceleratedAndStandardControllers) {
    Make();
    ASSERT_EQ(Init().errClass, 0u);
    api->InitPins(8, 10, 0xBB, 0xBC, 0xBD);
    EXPECT_EQ(api->m_SM_PIN_MODE_FLAGS, 0x2u);
    // For the pins used here, the mask bit is the pin number minus 0xA0: 0xBC gives bit 28, 0xBD
    // bit 29, and 0xB3, tried on the standard controller below, bit 19. The control pin mask holds
    // bits 27 to 29, which are 0xBB, 0xBC and 0xBD.
    EXPECT_EQ(api->m_ALE_mask, 0x10000000u);
    EXPECT_EQ(api->m_CLE_mask, 0x20000000u);
    EXPECT_EQ(api->m_SM_CTRL_PIN_MASK, 0x38000000u);
    EXPECT_EQ(Reg(kSmPinRoute), 0x0E400000u);
    EXPECT_EQ(Reg(kOscFreq) >> 16, 0x0800u);
    // Keeps only the PinDriverSet calls, in call order, so other host calls in between do not
    // matter. ALE and CLE are set up first, which is not the order of the InitPins arguments.
    std::vector<long long> order;
    for (const SimHost::Call& c : board->host.calls)
        if (c.name == "PinDriverSet") order.push_back(c.args[0]);
    EXPECT_EQ(order, (std::vector<long long>{0xBC, 0xBD, 8, 10, 0xBB}));
    // ALE on 0xB3 is refused on the accelerated controller, while the standard one below accepts
    // the same pin.
    HostError e = Raised([&] { api->InitPins(8, 10, 0xBB, 0xB3, 0xBD); });
    EXPECT_EQ(e.errClass, 33u);
    EXPECT_EQ(e.msg, "unsupported setting for ALE pin");

    TearDown();
    SetUp();
    Make(SimFpgaVariant::Standard, 0);
    ASSERT_EQ(Init().errClass, 0u);
    api->InitPins(8, 10, 0xBB, 0xB3, 0xBD);
    EXPECT_EQ(api->m_ALE_mask, 0x80000u);
    api->InitPins(8, 10, 0xBB, 0xBC, 0xBD);
    EXPECT_EQ(api->m_ALE_mask, 0x10000000u);
    EXPECT_EQ(Reg(kSmPinRoute), 0x00400000u);
}

TEST_F(DriverTest, LegacyPinsAcceptOnlyTheirAssignment) {
    Make(SimFpgaVariant::Standard, 0);
    ASSERT_EQ(Init(true).errClass, 0u);
    api->InitPins(8, 0xA6, 0xA7, 0xA5, 0xA4);
    EXPECT_EQ(api->m_CLE_mask, 0x10u);
    EXPECT_EQ(Reg(kAddrMode) & 0x110, 0x110u);
    // The same pins with ALE and CLE exchanged. The refusal has a class but no message text.
    HostError e = Raised([&] { api->InitPins(8, 0xA6, 0xA7, 0xA4, 0xA5); });
    EXPECT_EQ(e.errClass, 32u);
    EXPECT_FALSE(e.hasMessage);
    // The CE pin goes through the control register's per-DUT bits.
    board->SetActiveDuts(0x5);
    api->PinSet(8, PIN_HIGH);
    EXPECT_EQ(Reg(kNandCtrl) & 0xF, 0xFu);
    api->PinSet(8, PIN_LOW);
    // Active DUTs 0x5 are DUTs 1 and 3. Driving the pin low clears just their bits, 0xF & ~0x5 =
    // 0xA, so the inactive sockets stay deselected.
    EXPECT_EQ(Reg(kNandCtrl) & 0xF, 0xAu);
}

TEST_F(DriverTest, LegacyDataPinPresetReachesNoDevice) {
    Make(SimFpgaVariant::Standard, 0);
    ASSERT_EQ(Init(true).errClass, 0u);
    api->InitPins(8, 0xA6, 0xA7, 0xA5, 0xA4);
    // Device indexes count from 0, so this empties the socket of DUT 2. That is bit 1 of the gang
    // result, the 0x2 expected below.
    board->dut(1).SetPresent(false);
    Cmd(0x90);
    const u16 z[4] = {0, 0, 0, 0};
    api->AddrWriteSet(z);
    api->SetDataPins(0xFFFF, true);  // an empty socket now reads 0xFFFF
    api->SetDataPins(0, false);
    IoWrite16(board->host.ComparePortGet(), 0xAD);
    IoWrite16(board->host.CompareMaskPortGet(), 0);
    EXPECT_EQ(IoRead16(board->host.GangDataPortGet()), 0x2u);
    EXPECT_EQ(IoRead16(api->m_DUT_RDATA_REG[1]), 0xFFFFu);
    EXPECT_EQ(IoRead16(api->m_DUT_RDATA_REG[0]), 0xADu);
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(board->dut(k).faults.empty()) << k;
    // Presetting the data pins must only change line levels. A counted data-in cycle would mean
    // that a write strobe reached the device.
    EXPECT_EQ(board->dut(0).counters.dataIn, 0u);
}

TEST_F(DriverTest, ExtPinMaskUsesOnlyTheFourDutBits) {
    Make(SimFpgaVariant::Accelerated, 5);
    ASSERT_EQ(Init().errClass, 0u);
    // Only the low nibble of the mask selects DUTs: 0xF3 acts as 0x3 and sets bits 4 and 5, giving
    // 0x30. The next call uses 0x1F as 0xF and sets bits 16 to 19 for pin 8, with the earlier 0x30
    // kept.
    api->ExtPinSet(0xE2, PIN_HIGH, 0xF3);
    EXPECT_EQ(Reg(kExtPin), 0x30u);
    api->ExtPinSet(8, PIN_HIGH, 0x1F);
    EXPECT_EQ(Reg(kExtPin), 0xF0030u);
    EXPECT_EQ(Raised([&] { api->ExtPinSet(0x99, PIN_HIGH, 1); }).errClass, 39u);
    TearDown();
    SetUp();
    Make(SimFpgaVariant::Accelerated, 4);
    ASSERT_EQ(Init().errClass, 0u);
    EXPECT_EQ(Raised([&] { api->ExtPinSet(0xE1, PIN_HIGH, 1); }).msg,
              "assert failed: IsDUTSpecificCESupported()==true");
}

// ------------------------------------------------- processor data path

TEST_F(DriverTest, GangWriteProgramsActiveSocketsOnly) {
    Make();
    ASSERT_EQ(Init().errClass, 0u);
    api->InitPins(8, 10, 0xBB, 0xBC, 0xBD);
    board->host.SocketStateSet(SKT_STATE_PARKED, 2);  // DUT 3 parked
    std::vector<u8> page = Pattern(2112, 3);
    Cmd(0x80);
    // With 64 pages to a block, row 66 is block 1, page 2, the place checked below.
    Addr(64 + 2);
    api->DataWriteBuff16(page.data(), 1056);
    Cmd(0x10);
    WaitReady();
    for (int k : {0, 1, 3}) EXPECT_EQ(board->dut(k).Page(1, 2), page) << "DUT " << k + 1;
    EXPECT_TRUE(board->dut(2).PageErased(1, 2));
    // Single-socket mode: cycles reach only the chosen socket.
    theLM_Phapi.SetSingleSktMode(4);
    Cmd(0x80);
    Addr(3);
    api->DataWriteBuff16(page.data() + 2, 3);  // unaligned, unit by unit
    Cmd(0x10);
    WaitReady();
    // The buffer started at byte 2 of the page, so device unit 2 holds page bytes 6 and 7. Unit 3
    // lies past the three units written and must still read erased.
    EXPECT_EQ(board->dut(3).Unit(0, 3, 2), GetBE16(&page[6]));
    EXPECT_EQ(board->dut(3).Unit(0, 3, 3), 0xFFFFu);
    for (int k : {0, 1, 2}) EXPECT_TRUE(board->dut(k).PageErased(0, 3));
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(board->dut(k).faults.empty());
}

TEST_F(DriverTest, GangCompareGivesPerDutMismatchBits) {
    Make();
    ASSERT_EQ(Init().errClass, 0u);
    api->InitPins(8, 10, 0xBB, 0xBC, 0xBD);
    std::vector<u8> page = Pattern(2112, 9);
    for (int k = 0; k < 4; ++k) {
        std::vector<u8> p = page;
        if (k == 1) p[100] ^= 0x01;  // DUT 2 differs in unit 50
        if (k == 3) p[2111] ^= 0x80;  // DUT 4 in the last unit
        board->dut(k).SetPage(0, 1, p);
    }
    IoWrite16(board->host.CompareMaskPortGet(), 0);
    StartRead(1);
    // Bit k of the result stands for DUT k+1, so differences on DUTs 2 and 4 give 0x2 | 0x8 = 0xA.
    // The second one sits in the last unit and shows that the compare runs to the end of the page.
    EXPECT_EQ(api->DataCompareBuff16(page.data(), 1056), 0xAu);
    StartRead(1);
    // Fifty units cover 0 to 49 and stop just before the difference in unit 50.
    EXPECT_EQ(api->DataCompareBuff16(page.data(), 50), 0x0u);
    EXPECT_EQ(api->DataCompareBuff16(page.data(), 0), 0x0u);
    // A compare of length 0 must not touch the compare port. It still holds the last expected unit
    // of the call before, unit 49, which is bytes 98 and 99.
    EXPECT_EQ(IoRead16(board->host.ComparePortGet()), GetBE16(&page[98]));
}

TEST_F(DriverTest, CompareAllowanceCountsBitsPerDut) {
    Make();
    ASSERT_EQ(Init().errClass, 0u);
    api->InitPins(8, 10, 0xBB, 0xBC, 0xBD);
    std::vector<u8> page = Pattern(2112, 1);
    for (int k = 0; k < 4; ++k) board->dut(k).SetPage(0, 0, page);
    board->dut(1).AddReadBitError(0, 0, 5, 0x0800);
    board->dut(1).AddReadBitError(0, 0, 9, 0x0101);
    board->dut(3).AddReadBitError(0, 0, 2, 0x0001);
    IoWrite16(board->host.CompareMaskPortGet(), 0);
    struct C {
        int limit;
        u16 mask;
        u32 info1, info3;
    };
    // DUT 2 has one wrong bit in unit 5 and two in unit 9; DUT 4 has one in unit 2. With limit 2,
    // DUT 2 reaches 3 bits at unit 9 and fails there. An info word holds the unit where the limit
    // was first passed, with the bit count so far from bit 24 up.
    const C cases[] = {{2, 0x2, 9u | (3u << 24), 0xDEAD},
                       {3, 0x0, 0xDEAD, 0xDEAD},
                       {0, 0xA, 5u | (1u << 24), 2u | (1u << 24)},
                       {-5, 0xA, 5u | (1u << 24), 2u | (1u << 24)}};  // negative counts as 0
    for (const C& c : cases) {
        SCOPED_TRACE(c.limit);
        // The filler value shows that entries of DUTs within the limit are left unwritten, not
        // cleared.
        u32 info[4] = {0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD};
        StartRead(0);
        EXPECT_EQ(api->DataCompareBuff16(page.data(), 1056, c.limit, info), c.mask);
        EXPECT_EQ(info[0], 0xDEADu);
        EXPECT_EQ(info[1], c.info1);
        EXPECT_EQ(info[2], 0xDEADu);
        EXPECT_EQ(info[3], c.info3);
    }
}

TEST_F(DriverTest, EightBitGangPathComparesLowByte) {
    Make(SimFpgaVariant::Accelerated, 5, SimNandGeometry::Large8(8));
    ASSERT_EQ(Init().errClass, 0u);
    api->InitPins(8, 10, 0xBB, 0xBC, 0xBD);
    std::vector<u8> page = Pattern(2112, 5);
    Cmd(0x80);
    Addr(7);
    api->DataWriteBuff8(page.data(), 2112);
    Cmd(0x10);
    WaitReady();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(board->dut(k).Page(0, 7), page);
    board->dut(2).AddReadBitError(0, 7, 2000, 0x03);
    // Must come after WaitReady, which leaves its own mask in the port. 0xFF00 ignores the upper
    // byte, as an 8-bit device drives only the lower one.
    IoWrite16(board->host.CompareMaskPortGet(), 0xFF00);
    StartRead(7);
    u32 info[4] = {0, 0, 0, 0};
    // Two wrong bits at byte 2000 exceed the limit of 1, so DUT 3 fails as bit 2, or 0x4.
    EXPECT_EQ(api->DataCompareBuff8(page.data(), 2112, 1, info), 0x4u);
    EXPECT_EQ(info[2], 2000u | (2u << 24));
}

// ------------------------------------------------------- state machine

TEST_F(DriverTest, EngineConfigurationAndStartRegisters) {
    Make(SimFpgaVariant::Accelerated, 5);
    ASSERT_EQ(Init().errClass, 0u);
    NAND_API_PARMS p;
    std::memset(&p, 0, sizeof p);
    p.PageSize = 1056;
    p.NumAddrBytes = 5;
    p.DataWidth = 16;
    p.WaitStates = 2;
    p.uSdelayBusyPoll = 3;
    api->SM_InitNandParameters(&p);
    EXPECT_EQ(Reg(kSmCount), 0x2405u);
    EXPECT_EQ(api->m_SM_2ND_BUF_START, 0x1000u);
    // Revision 5 has no delay before the busy poll. The request is only noted in the log and does
    // not stop the setup; revision 6 further down puts it in a register.
    EXPECT_NE(RamlogText().find("Delay before busy poll NOT supportted while uSdelayBusyPoll = #3"),
              std::string::npos);
    api->SM_DataWriteBuff8(1056, true);
    // The low part, 0x420, is the 1056 units to transfer.
    EXPECT_EQ(Reg(kSmStartAddr), 0x30000420u);
    p.DataWidth = 12;
    EXPECT_EQ(Raised([&] { api->SM_InitNandParameters(&p); }).msg, "unsupported data width");
    p.DataWidth = 16;
    // Bit 0 is set in the expected 0x2405, so forcing it to read 0 makes the read-back 0x2404 and
    // the verify fail. The width was put back to 16 first, or the width check would raise its
    // error instead.
    board->fpga.SetRegisterReadFault(kSmCount, 0x1, 0x0);
    EXPECT_EQ(Raised([&] { api->SM_InitNandParameters(&p); }).msg, "SM_COUNT_REG verify fail");

    TearDown();
    SetUp();
    Make(SimFpgaVariant::Accelerated, 6);
    ASSERT_EQ(Init().errClass, 0u);
    p.uSdelayBusyPoll = 3;
    api->SM_InitNandParameters(&p);
    // 144 is 3 * 48, so the register takes 48 counts for each unit of the requested delay.
    EXPECT_EQ(Reg(kSmBusyWait), 144u);
}

TEST_F(DriverTest, EngineProgramsAndComparesAcrossTwoBuffers) {
    Make(SimFpgaVariant::Accelerated, 5);
    ASSERT_EQ(Init().errClass, 0u);
    InitSm();
    api->SM_Clear();
    api->SM_SetSwitchMask(2, 1);
    const std::vector<u8> a = Pattern(2112, 11), b = Pattern(2112, 77);
    // DUT 3 works in block 2 and the others in block 1, since 128 / 64 = 2. A driver that sent one
    // common row to all sockets would fail the page checks.
    const u32 rowsA[4] = {64, 64, 128, 64}, rowsB[4] = {65, 65, 129, 65};
    u32 addr[5];
    SmAddr(rowsA, addr);
    api->SM_SetNandAddr(addr, false);
    api->CopyData2BRAM(a.data(), false, 2112);
    // Nothing has been started since SM_Clear, so this collects an idle result of 0. The loop
    // order is to load a buffer, collect the previous result, then start. Page B can thus be
    // loaded into the second buffer after page A has been started.
    EXPECT_EQ(api->SM_ProgData_GetResult(), 0u);
    api->SM_DataWriteBuff8(1056, false);
    SmAddr(rowsB, addr);
    api->SM_SetNandAddr(addr, true);
    api->CopyData2BRAM(b.data(), true, 2112);
    EXPECT_EQ(api->SM_ProgData_GetResult(), 0u);
    api->SM_DataWriteBuff8(1056, true);
    EXPECT_EQ(api->SM_ProgData_GetResult(), 0u);
    for (int k = 0; k < 4; ++k) {
        u32 blk = k == 2 ? 2 : 1;
        EXPECT_EQ(board->dut(k).Page(blk, 0), a) << k;
        EXPECT_EQ(board->dut(k).Page(blk, 1), b) << k;
    }
    // Compare both pages back; DUT 3 reads two wrong bits in page B.
    board->dut(2).AddReadBitError(2, 1, 100, 0x0003);
    SmAddr(rowsA, addr);
    api->SM_SetNandAddr(addr, false);
    api->SM_DataCompareBuff8(1056, false, true);
    SmAddr(rowsB, addr);
    api->SM_SetNandAddr(addr, true);
    EXPECT_EQ(api->SM_VerData_GetResult(), 0u);
    api->SM_DataCompareBuff8(1056, true, true);
    EXPECT_EQ(api->SM_VerData_GetResult(), 0x4u);
    // Two wrong bits on DUT 3 show as 2 in the third nibble: 2 << 8 = 0x200.
    EXPECT_EQ(Reg(kSmBitErr), 0x200u);
    api->SM_ResetSwitchMask();
    // The message after the check is evaluated only when the check fails, so front() is not called
    // on an empty list.
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(board->dut(k).faults.empty()) << board->dut(k).faults.front();
}

TEST_F(DriverTest, EngineTimeoutsAndFailures) {
    Make(SimFpgaVariant::Accelerated, 5);
    ASSERT_EQ(Init().errClass, 0u);
    InitSm();
    api->SM_Clear();
    api->SM_SetSwitchMask(2, 1);
    // The devices are blank, so a buffer of 0xFF matches them. The bits left in the compare result
    // are then time-outs, not data differences.
    const std::vector<u8> erased(2112, 0xFF);
    api->CopyData2BRAM(erased.data(), false, 2112);
    // DUTs 1 and 3 never get ready: their time-out bits, in both nibbles.
    board->dut(0).SetStuckBusy(true, true);
    board->dut(2).SetStuckBusy(true, true);
    api->SM_DataCompareBuff8(1056, false, true);
    // DUTs 1 and 3 are bits 0 and 2, so one nibble is 0x5 and both together 0x55.
    EXPECT_EQ(api->SM_VerData_GetResult(), 0x55u);
    board->dut(0).SetStuckBusy(false);
    board->dut(2).SetStuckBusy(false);
    // A program failure on DUT 2.
    board->dut(1).FailProgramPage(0, 0);
    api->SM_DataWriteBuff8(1056, false);
    EXPECT_EQ(api->SM_ProgData_GetResult(), 0x22u);
    // An engine that never finishes.
    board->fpga.SetEngineNeverFinishes(true);
    api->SM_DataWriteBuff8(1056, false);
    // When the engine itself does not finish, the wait still ends, and all four DUTs are reported
    // in both nibbles.
    EXPECT_EQ(api->SM_ProgData_GetResult(), 0xFFu);
    api->SM_DataCompareBuff8(1056, false, true);
    EXPECT_EQ(api->SM_VerData_GetResult(), 0xFFu);
    EXPECT_NE(RamlogText().find("VerData_GetResult: SM timeout"), std::string::npos);
}

TEST_F(DriverTest, BufferCopyRefusesOversizeAndCopiesTailBytewise) {
    Make(SimFpgaVariant::Accelerated, 5);
    ASSERT_EQ(Init().errClass, 0u);
    std::vector<u8> five = {1, 2, 3, 4, 5};
    u8* ram = board->fpga.Ram(SimFpgaRam::Bram1);
    // Filling with 0xEE first shows where the copy stops. Five bytes are one full word and one odd
    // byte, and rounding up to a second word would overwrite the filler after it.
    std::memset(ram, 0xEE, 8);
    api->CopyData2BRAM(five.data(), false, 5);
    EXPECT_EQ(std::vector<u8>(ram, ram + 8), (std::vector<u8>{1, 2, 3, 4, 5, 0xEE, 0xEE, 0xEE}));
    // One byte more than the 0x2000 that a buffer holds, the smallest size that must be refused.
    std::vector<u8> big(0x2001, 0);
    HostError e = Raised([&] { api->CopyData2BRAM(big.data(), true, 0x2001); });
    EXPECT_EQ(e.errClass, 32u);
    EXPECT_EQ(api->BRAMBufferBytes(), 0x2000u);
}

TEST_F(DriverTest, SelectorsRefuseUnknownValues) {
    Make(SimFpgaVariant::Streaming, 2);
    ASSERT_EQ(Init().errClass, 0u);
    api->TS_SetBRAM_Mux(2);
    EXPECT_EQ(IoRead32(NAND_MS_CTRL_ADDR) & 0xC0000000u, 0x80000000u);
    EXPECT_EQ(Raised([&] { api->TS_SetBRAM_Mux(1); }).msg, "assert failed: false");
    // The selector field is cleared before the value is checked, so after a refused value it reads
    // 0 and the earlier setting of 2 is gone.
    EXPECT_EQ(IoRead32(NAND_MS_CTRL_ADDR) & 0xC0000000u, 0u);
    EXPECT_EQ(Raised([&] { api->TS_DataInputSel(3); }).msg, "assert failed: false");
}

// ---------------------------------------------------- streaming engine

TEST_F(DriverTest, StreamingLoadsPageRamAndProgramsFromIt) {
    Make(SimFpgaVariant::Streaming, 2);
    ASSERT_EQ(Init().errClass, 0u);
    InitSm();
    // 21 sectors are the 16 of the preloaded 0x2000 bytes plus the 5 loaded below, so the image
    // ends exactly where that load ends.
    std::vector<u8> image = Pattern(21 * 512, 3);
    board->host.SetImage(image);
    api->SD_MassStorageWaitDone();
    ASSERT_EQ(api->TS_MassStorageGetCurrentBRAMBuffer(), 0);
    api->TS_MassStorageSetAddrWrapMode(1);
    api->TS_MassStorageSetBRAMAddr(0x2000);  // the first 0x2000 bytes are preloaded
    api->SD_MassStorageLoad(5);
    // The field holds the sector count minus one, so 5 sectors are stored as 4.
    EXPECT_EQ((IoRead32(NAND_MS_CTRL_ADDR) >> 24) & 0x3F, 4u);
    api->SD_MassStorageWaitDone();
    std::vector<u8> got(2112);
    api->TS_CopyBRAMBuffer(got.data(), 2112, 0, true);
    EXPECT_EQ(got, std::vector<u8>(image.begin(), image.begin() + 2112));
    api->TS_CopyBRAMBuffer(got.data(), 2112, 0x2000, true);
    EXPECT_EQ(got, std::vector<u8>(image.begin() + 0x2000, image.begin() + 0x2000 + 2112));
    EXPECT_EQ(Reg(0x400000 + kMsByteCount), 2112u);
    // Program the page straight from the page RAM.
    api->SM_Clear();
    api->SM_SetSwitchMask(2, 0);
    const u32 rows[4] = {5, 5, 5, 5};
    u32 addr[5];
    SmAddr(rows, addr);
    api->SM_SetNandAddr(addr, false);
    // The start address is one whole page RAM too high on purpose and must wrap back to 0x2000.
    // The address register counts 16-bit units, hence 0x1000, while the byte count is 1056 * 2 =
    // 2112.
    api->TS_StartOp(AlgorithmTypes::PROGRAM, 1056, 0x2000 + TS_PAGE_RAM_SIZE, true, true, false);
    EXPECT_EQ(Reg(kTsPageAddr), 0x1000u);
    EXPECT_EQ(Reg(0x400000 + kMsByteCount2), 2112u);
    EXPECT_EQ(api->SM_ProgData_GetResult(), 0u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(board->dut(k).Page(0, 5), got);
    // Uses the address without the extra RAM size. A clean verify shows that both addresses lead
    // to the same data.
    api->TS_StartOp(AlgorithmTypes::VERIFY, 1056, 0x2000, true, false, false);
    EXPECT_EQ(api->SM_VerData_GetResult(), 0u);
}

TEST_F(DriverTest, StreamingAddressesWrapAtPageRamSize) {
    Make(SimFpgaVariant::Streaming, 2);
    ASSERT_EQ(Init().errClass, 0u);
    InitSm();
    u8* ram = board->fpga.Ram(SimFpgaRam::PageRam);
    // Marks the last 8 bytes of the page RAM and the first 8 with different values. A 16-byte copy
    // from 0x47F8 must then return the tail followed by the head.
    for (u32 i = 0; i < 8; ++i) ram[0x47F8 + i] = (u8)(0x10 + i);
    for (u32 i = 0; i < 8; ++i) ram[i] = (u8)(0x20 + i);
    std::vector<u8> got(16);
    api->TS_CopyBRAMBuffer(got.data(), 16, 0x47F8, false);
    EXPECT_EQ(got, (std::vector<u8>{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x20, 0x21, 0x22, 0x23,
                                    0x24, 0x25, 0x26, 0x27}));
    api->TS_StartOp(AlgorithmTypes::NO_OP, 4, 0x4840, true, false, true);
    // 0x4840 wraps to 0x4840 - 0x4800 = 0x40 bytes, which is 0x20 units.
    EXPECT_EQ(Reg(kTsPageAddr), 0x20u);
    EXPECT_EQ(Reg(kSmStartAddr), 0x20000004u);
    EXPECT_EQ(Raised([&] { api->TS_CopyBRAMBuffer(got.data(), 6, 0, false); }).msg,
              "assert failed: (nBytes%4)==0");
    EXPECT_EQ(Raised([&] { api->TS_CopyBRAMBuffer(got.data(), 8, 2, false); }).msg,
              "assert failed: (byte_addr%4)==0");
}

TEST_F(DriverTest, StreamingSectorCountAndFillAddressChecks) {
    Make(SimFpgaVariant::Streaming, 2);
    ASSERT_EQ(Init().errClass, 0u);
    EXPECT_EQ(Raised([&] { api->SD_MassStorageLoad(0); }).errClass, 39u);
    // As the field has six bits and stores the count minus one, 64 sectors fit as 63 and 65 would
    // not. A count of 0 has no stored form.
    EXPECT_EQ(Raised([&] { api->SD_MassStorageLoad(65); }).errClass, 39u);
    api->TS_MassStorageSetBRAMAddr(0);
    api->SD_MassStorageLoad(64);
    EXPECT_EQ((IoRead32(NAND_MS_CTRL_ADDR) >> 24) & 0x3F, 63u);
    api->TS_Reset();
    // The reset value 15 stands for 16 sectors, or 0x2000 bytes.
    EXPECT_EQ((IoRead32(NAND_MS_CTRL_ADDR) >> 24) & 0x3F, 15u);
    // The fill-address read-back ignores bits 0-2 and nothing else.
    board->fpga.SetRegisterReadFault(kMsBramAddr, 0x7, 0x5);
    api->TS_MassStorageSetBRAMAddr(0x100);
    // Address 0x100 has bit 3 clear, so forcing that bit to 1 gives a real difference in the
    // lowest bit that is still compared.
    board->fpga.SetRegisterReadFault(kMsBramAddr, 0x8, 0x8);
    HostError e = Raised([&] { api->TS_MassStorageSetBRAMAddr(0x100); });
    EXPECT_EQ(e.errClass, 553u);
    EXPECT_EQ(e.msg, "i=000\n");
}

TEST_F(DriverTest, StreamingPollsTimeOut) {
    Make(SimFpgaVariant::Streaming, 2);
    ASSERT_EQ(Init().errClass, 0u);
    InitSm();
    board->fpga.SetMassStorageError(0x1000);
    api->TS_MassStorageSetBRAMAddr(0);
    api->SD_MassStorageLoad(1);
    // A reported storage error and a transfer that does not end raise the same class without a
    // message. A caller of the wait cannot tell the two apart.
    HostError e = Raised([&] { api->SD_MassStorageWaitDone(); });
    EXPECT_EQ(e.errClass, 553u);
    EXPECT_FALSE(e.hasMessage);
    board->fpga.SetMassStorageError(0);
    board->fpga.SetMassStorageStuck(true);
    e = Raised([&] { api->SD_MassStorageWaitDone(); });
    EXPECT_EQ(e.errClass, 553u);
    EXPECT_FALSE(e.hasMessage);
    EXPECT_EQ(Raised([&] { api->TS_MassStorageSetBRAMAddr(0); }).msg, "SM_BUSY\n");
    board->fpga.SetMassStorageStuck(false);
    // A state machine that never finishes refuses the next start.
    board->fpga.SetEngineNeverFinishes(true);
    api->SM_SetSwitchMask(2, 0);
    // The first start is accepted because the engine is still idle. It then stays busy, so the
    // same call again has to be refused.
    api->TS_StartOp(AlgorithmTypes::PROGRAM, 1056, 0, true, false, false);
    EXPECT_EQ(Raised([&] { api->TS_StartOp(AlgorithmTypes::PROGRAM, 1056, 0, true, false, false); }).msg,
              "TS_StartOp: SM is busy!");
}

TEST_F(DriverTest, DestructorRestoresDefaults) {
    Make(SimFpgaVariant::Accelerated, 5);
    ASSERT_EQ(Init(true).errClass, 0u);
    api->InitPins(8, 0xA6, 0xA7, 0xA5, 0xA4);
    api->SM_SetSwitchMask(2, 1);
    // Confirms that the legacy bits are set beforehand; otherwise finding them clear after
    // deletion would prove nothing.
    EXPECT_NE(Reg(kAddrMode) & 0x110, 0u);
    int before = theLM_Phapi.AlignedBufCount();
    api->DeleteObj();
    // Keeps TearDown from deleting the driver a second time. The board stays, so its registers can
    // still be read below.
    api = nullptr;
    EXPECT_EQ(theLM_Phapi.AlignedBufCount(), before - 1);
    EXPECT_EQ(Reg(kAddrMode) & 0x110, 0u);
    EXPECT_EQ(Reg(kSmSwitchMask0), 0u);
    EXPECT_EQ(Reg(kSmCtrl), 0u);
    EXPECT_EQ(board->host.CallCount("AccessTimingSet"), 1u);
}

}  // namespace
