// The services facade on the simulated board: board type and wait states,
// socket and DUT masks and the register bits, the aligned pool, failure
// records, the event-log splitter, the error report and its fallback before
// a host is registered, the clock, init callbacks and allocation tracking.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host_link/LM_Phapi.h"
#include "include/FlashAlg64.h"
#include "platform/loader.h"
#include "platform/ose.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/LmTestEnv.h"

namespace {

// The objects that share the pool on the 32-bit target must fit it; the
// same check guards the algorithm, its controller driver and its scheme.
static_assert(LmPoolFits({sizeof(FlashAlg64), 2048, 1024}), "base objects fit the pool");
// One byte over the pool size is the smallest single object that must be refused.
static_assert(!LmPoolFits({LM_POOL_SIZE + 1u}), "an object larger than the pool does not fit");
// A request for 0 bytes still takes one alignment unit, so two elements never share an address.
static_assert(LmPoolRound(0) == LM_POOL_ALIGN && LmPoolRound(5) % LM_POOL_ALIGN == 0, "rounding");
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(LM_POOL_ALIGN == 4 && LM_POOL_SIZE == 14336, "the target's pool");
#else
// Objects are constructed in place in the pool, so its alignment has to suit the strictest
// standard type they may contain.
static_assert(LM_POOL_ALIGN == alignof(std::max_align_t), "64-bit pool keeps every member aligned");
#endif

// Runs with the simulated host already registered, so the facade is initialised before the test
// body begins.
class PhapiTest : public LmTestEnv {
protected:
};

TEST_F(PhapiTest, BoardTypeOneTakesWaitStatesFromOr3) {
    EXPECT_TRUE(LM_Phapi::m_initialized);
    EXPECT_EQ(theLM_Phapi.m_board_type, 1u);
    EXPECT_EQ(theLM_Phapi.m_saved_ws, 3u);
    EXPECT_EQ(theLM_Phapi.m_skt_ctrl_p, SimMap::kFpgaBase + SimMap::kSktCtrl);
    EXPECT_EQ(theLM_Phapi.m_scope_p, SimMap::kFpgaBase + 0x0C);
    EXPECT_EQ(theLM_Phapi.m_gang_skt_port_p, SimMap::kFpgaBase + SimMap::kGangPort);
    EXPECT_EQ(theLM_Phapi.m_cmp_mask_p, SimMap::kFpgaBase + SimMap::kCompareMaskPort);
    EXPECT_EQ(ActiveDUTMaskGet(), 0xF);
    // Both variables start with values other than the expected ones, which shows that the call
    // writes them even when no failure is recorded.
    AlgorithmTypes::DEV_OP_E op = AlgorithmTypes::PROGRAM;
    u64 addr = 1;
    theLM_Phapi.SocketFailStatusGet(2, op, addr);
    EXPECT_EQ(op, AlgorithmTypes::NO_OP);
    EXPECT_EQ(addr, 0u);
}

// Leaves the facade unregistered, so a test can set up the board, options or callbacks first and
// then register the host itself.
class PhapiNoHost : public PhapiTest {
protected:
    PhapiNoHost() { registerHost = false; }
};

TEST_F(PhapiNoHost, BoardTypeTwoAndUnknownBoard) {
    cpu.SetBoardType(2, 9);
    theLM_Phapi.LMRegisterAPI(&host);
    EXPECT_EQ(theLM_Phapi.m_board_type, 2u);
    EXPECT_EQ(theLM_Phapi.m_saved_ws, 9u);

    // A successful initialisation is not repeated, so the facade is put back to its state at load
    // before another board is tried.
    LmLoadStateRestore();
    cpu.SetBoardType(0, 0);
    HostError e = Raised([&] { theLM_Phapi.LMRegisterAPI(&host); });
    EXPECT_EQ(e.errClass, 37u);
    EXPECT_EQ(e.msg, "unable to determine Controller Board type");
    EXPECT_EQ(e.file, "host_link/LM_Phapi.cpp");
    EXPECT_FALSE(LM_Phapi::m_initialized);
    // The host is stored before the board is examined; that is why the report could reach it and
    // why a retry needs no new registration.
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &host);
    // The next facade call tries again and succeeds once the board is known.
    cpu.SetBoardType(1, 5);
    // Any facade call that needs the board would do here; the mask is simply an easy result to
    // check.
    EXPECT_EQ(ActiveDUTMaskGet(), 0xF);
    EXPECT_TRUE(LM_Phapi::m_initialized);
    EXPECT_EQ(theLM_Phapi.m_saved_ws, 5u);
}

TEST_F(PhapiTest, SetFPGAAccessWSWritesTheScyFieldOfTheFpgaChipSelect) {
    const u32 or3 = cpu.Reg32(SimCpu::kOR3);
    theLM_Phapi.SetFPGAAccessWS(12);
    // The wait states occupy bits 4 to 7: 12 is 0xC, shifted left by four gives 0xC0, and the
    // other bits keep their value.
    EXPECT_EQ(cpu.Reg32(SimCpu::kOR3), (or3 & ~0xF0u) | 0xC0u);
    // The value -1 asks for the wait states saved at initialisation, so the register returns to
    // its first content.
    theLM_Phapi.SetFPGAAccessWS(-1);
    EXPECT_EQ(cpu.Reg32(SimCpu::kOR3), or3);
    // These are the nearest values outside the accepted range of -1 to 15. The check comes before
    // the write, so the register must not change.
    for (int bad : {16, -2}) {
        HostError e = Raised([&] { theLM_Phapi.SetFPGAAccessWS(bad); });
        EXPECT_EQ(e.errClass, 39u) << bad;
        EXPECT_FALSE(e.hasMessage) << bad;
        EXPECT_EQ(cpu.Reg32(SimCpu::kOR3), or3) << bad;
    }
    // Bit 15 of OR3 is cleared with a note on the debug channel.
    cpu.SetReg32(SimCpu::kOR3, or3 | 0x8000u);
    theLM_Phapi.SetFPGAAccessWS(1);
    // The expected value is built from the original or3, so it also shows bit 15 gone; 1 wait
    // state gives 0x10.
    EXPECT_EQ(cpu.Reg32(SimCpu::kOR3), (or3 & ~0xF0u) | 0x10u);
    EXPECT_NE(RamlogText().find("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n"), std::string::npos);
}

TEST_F(PhapiNoHost, SetFPGAAccessWSOnBoardTypeTwoAndOnAnUnknownBoard) {
    cpu.SetBoardType(2, 4);
    theLM_Phapi.LMRegisterAPI(&host);
    const u32 or3 = cpu.Reg32(SimCpu::kOR3);
    theLM_Phapi.SetFPGAAccessWS(7);
    EXPECT_EQ(cpu.FpgaWaitStates(2), 7u);
    // On board type two the wait states are not kept in OR3, so that register must stay as it was.
    EXPECT_EQ(cpu.Reg32(SimCpu::kOR3), or3);
    // Forced after a successful initialisation, so no new detection runs and the setter's own
    // check is reached. Its message differs from the one raised by detection.
    theLM_Phapi.m_board_type = 0;
    HostError e = Raised([&] { theLM_Phapi.SetFPGAAccessWS(3); });
    EXPECT_EQ(e.errClass, 37u);
    EXPECT_EQ(e.msg, "unknown Controller Board type");
    EXPECT_EQ(cpu.FpgaWaitStates(2), 7u);
}

TEST_F(PhapiTest, SocketAndDutMasks) {
    SetFpgaReg16(SimMap::kSktCtrl, 0x3000);  // DUTs 1 and 2
    EXPECT_EQ(ActiveDUTMaskGet(), 0x3);
    // Sockets are numbered in the reverse order of the DUTs, so the four mask bits are mirrored:
    // 0011 becomes 1100, and below 1000 becomes 0001.
    EXPECT_EQ(ActiveSocketMaskGet(), 0xC);
    SetFpgaReg16(SimMap::kSktCtrl, 0x8000);
    EXPECT_EQ(theLM_Phapi.ActiveSocketMaskGet(), 0x1);

    theLM_Phapi.SetSingleSktMode(3);
    EXPECT_EQ(FpgaReg16(SimMap::kMode) & 0x0200, 0x0200);
    // The top four bits are the DUT mask, and DUT 3 alone gives 0x4 there.
    EXPECT_EQ(FpgaReg16(SimMap::kSktCtrl), 0x4200);
    u16 dut = 0, skt = 0;
    EXPECT_TRUE(theLM_Phapi.ActiveReadDUTGet(dut));
    EXPECT_EQ(dut, 3);
    EXPECT_TRUE(theLM_Phapi.ActiveReadSocketGet(skt));
    // The mirrored numbering again: socket = 5 - DUT, so DUT 3 sits in socket 2.
    EXPECT_EQ(skt, 2);

    SetFpgaReg16(SimMap::kSktCtrl, 0x0800);  // keeps the byte-swap bit
    theLM_Phapi.SetGangSktMode(0x5);
    EXPECT_EQ(FpgaReg16(SimMap::kMode) & 0x0200, 0);
    // The mask 0x5 goes to the top four bits as 0x5000, and the byte-swap bit 0x0800 set above is
    // kept.
    EXPECT_EQ(FpgaReg16(SimMap::kSktCtrl), 0x5800);
    // In gang mode there is no single active DUT to name, so the call returns false.
    EXPECT_FALSE(theLM_Phapi.ActiveReadDUTGet(dut));

    const u16 before = FpgaReg16(SimMap::kSktCtrl);
    // There are four DUTs, so 16 needs a fifth mask bit and, below, 5 is one past the last DUT
    // number. Both are refused before the register is written.
    HostError e = Raised([&] { theLM_Phapi.SetGangSktMode(16); });
    EXPECT_EQ(e.errClass, 39u);
    e = Raised([&] { theLM_Phapi.SetSingleSktMode(5); });
    EXPECT_EQ(e.errClass, 39u);
    EXPECT_FALSE(e.hasMessage);
    EXPECT_EQ(FpgaReg16(SimMap::kSktCtrl), before);
}

TEST_F(PhapiTest, RegisterBitSetters) {
    // One setter call on one register. The start value often has neighbouring bits set, so
    // comparing the whole register also catches a setter that disturbs them.
    struct Row {
        const char* name;
        u32 reg;
        int width;
        u32 start;
        std::function<void()> act;
        u32 expected;
    };
    using namespace SimMap;
    // In the 32-bit shift rows two bits work as a pair. Shift 1 clears bit 1 and sets bit 10, so
    // 0x0003 becomes 0x0401; shift 0 does the opposite, 0x0400 to 0x0002; another value clears
    // both. In the oscillator row 0x5A replaces bits 16 to 23, so 0x12345678 becomes 0x125A5678.
    const Row rows[] = {
        {"legacy on", kAddrMode, 16, 0x0001, [] { theLM_Phapi.SetNandLegacyMode(true); }, 0x0011},
        {"legacy off", kAddrMode, 16, 0xFFFF, [] { theLM_Phapi.SetNandLegacyMode(false); }, 0xFFEF},
        {"byte swap on", kSktCtrl, 16, 0xF000, [] { theLM_Phapi.EnableHWByteSwap(true); }, 0xF800},
        {"byte swap off", kSktCtrl, 16, 0xF800, [] { theLM_Phapi.EnableHWByteSwap(false); }, 0xF000},
        {"32-bit shift 1", kAddrMode, 16, 0x0003, [] { theLM_Phapi.Set32BitAddressShift(1); }, 0x0401},
        {"32-bit shift 0", kAddrMode, 16, 0x0400, [] { theLM_Phapi.Set32BitAddressShift(0); }, 0x0002},
        {"32-bit shift other", kAddrMode, 16, 0x0402, [] { theLM_Phapi.Set32BitAddressShift(2); }, 0x0000},
        {"GNG ws on", kMode, 16, 0x0000, [] { theLM_Phapi.SetGNGWSBit(true); }, 0x0080},
        {"GNG ws off", kMode, 16, 0x0281, [] { theLM_Phapi.SetGNGWSBit(false); }, 0x0201},
        {"scope on", kScope, 16, 0x0000, [] { theLM_Phapi.ScopePinSet(true); }, 0x0080},
        {"scope off", kScope, 16, 0x00FF, [] { ScopePinSet(false); }, 0x007F},
        {"osc on: mode", kMode, 16, 0x0000, [] { theLM_Phapi.OSC_Control_A31(true, 0x5A); }, 0x1000},
        {"osc on: freq", kOscFreq, 32, 0x12345678, [] { theLM_Phapi.OSC_Control_A31(true, 0x5A); }, 0x125A5678},
        {"osc on: ctrl", kOscCtrl, 32, 0x80000001, [] { theLM_Phapi.OSC_Control_A31(true, 1); }, 0x00000001},
        {"osc off: ctrl", kOscCtrl, 32, 0x00000001, [] { theLM_Phapi.OSC_Control_A31(false, 1); }, 0x80000001},
        {"osc off: mode", kMode, 16, 0x1001, [] { theLM_Phapi.OSC_Control_A31(false, 1); }, 0x0001},
    };
    // Each row seeds just the register it checks. The others keep what earlier rows left, so a new
    // row must not rely on their content.
    for (const Row& r : rows) {
        if (r.width == 16) SetFpgaReg16(r.reg, (u16)r.start);
        else SetFpgaReg32(r.reg, r.start);
        r.act();
        u32 got = r.width == 16 ? FpgaReg16(r.reg) : FpgaReg32(r.reg);
        EXPECT_EQ(got, r.expected) << r.name;
    }
    // The address shift bit follows the byte-swap state.
    const struct {
        u16 skt;
        bool on;
        u16 bit;
    } shift[] = {{0x0800, true, 0x2}, {0x0800, false, 0}, {0x0000, true, 0}, {0x0000, false, 0x2}};
    // The bit is set when the request and the byte-swap state agree, both on or both off, and
    // cleared otherwise. The 0x0100 in the seed must survive in every case.
    for (const auto& s : shift) {
        SetFpgaReg16(kSktCtrl, s.skt);
        SetFpgaReg16(kAddrMode, 0x0100);
        theLM_Phapi.EnableAddressShift(s.on);
        EXPECT_EQ(FpgaReg16(kAddrMode), 0x0100 | s.bit) << s.skt << " " << s.on;
    }
    SetFpgaReg32(kFpgaVersion, 0xABCD1234);
    // The version is the low half of the 32-bit register; 0xABCD is dropped.
    EXPECT_EQ(theLM_Phapi.FPGAVerGet(), 0x1234);
}

TEST_F(PhapiTest, PoolAlignsEveryElementAndStacksThem) {
    // Element spacing worked out by hand: the 32-bit target rounds to 4
    // bytes (1 -> 4, 5 -> 8), the 64-bit build to the 16 bytes of its
    // widest type (1 -> 16, 5 -> 16).
#if UINTPTR_MAX == 0xFFFFFFFFu
    const long kOne = 4, kFive = 8;
    const uintptr_t kAlign = 4;
#else
    const long kOne = 16, kFive = 16;
    const uintptr_t kAlign = 16;
#endif
    u8* a = static_cast<u8*>(theLM_Phapi.AlignedBufGet(0));
    u8* b = static_cast<u8*>(theLM_Phapi.AlignedBufGet(5));
    u8* c = static_cast<u8*>(theLM_Phapi.AlignedBufGet(5));
    u8* d = static_cast<u8*>(theLM_Phapi.AlignedBufGet(1));
    EXPECT_EQ(b - a, kOne);  // 0 bytes count as 1
    EXPECT_EQ(c - b, kFive);
    EXPECT_EQ(d - c, kFive);
    for (u8* p : {a, b, c, d}) EXPECT_EQ((uintptr_t)p % kAlign, 0u);
    EXPECT_EQ(theLM_Phapi.AlignedBufCount(), 4);
    // Last in, first out: the space of the last element is handed out again.
    theLM_Phapi.AlignedBufFree(d);
    // The new size differs from the freed one, but the address depends only on the elements below
    // it.
    EXPECT_EQ(theLM_Phapi.AlignedBufGet(7), d);
    // The argument does not choose the element: even a null pointer releases the last one. Two
    // calls take the count from 4 to 2, dropping d and then c, so the next request gets c's
    // address.
    theLM_Phapi.AlignedBufFree(nullptr);
    theLM_Phapi.AlignedBufFree(nullptr);
    EXPECT_EQ(theLM_Phapi.AlignedBufCount(), 2);
    EXPECT_EQ(theLM_Phapi.AlignedBufGet(1), c);
}

TEST_F(PhapiTest, PoolFitsExactlyToItsEndAndRefusesOneByteMore) {
    u8* a = static_cast<u8*>(theLM_Phapi.AlignedBufGet(100));
    // The first element takes its rounded size, not 100: with 16-byte alignment it occupies 112
    // bytes, with 4-byte alignment exactly 100.
    const u32 rest = LM_POOL_SIZE - LmPoolRound(100);
    u8* b = static_cast<u8*>(theLM_Phapi.AlignedBufGet(rest));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b + rest, a + LM_POOL_SIZE);
    // Freed so that the next request fails for a single byte and not because the pool is already
    // full.
    theLM_Phapi.AlignedBufFree(b);

    const u32 tooBig = rest + 1;
    HostError e = Raised([&] { theLM_Phapi.AlignedBufGet(tooBig); });
    EXPECT_EQ(e.errClass, 31u);
    EXPECT_EQ(e.msg, "unable to alloc " + std::to_string(tooBig) + " bytes");
    // A size near the top of the range cannot wrap the bound check.
    e = Raised([&] { theLM_Phapi.AlignedBufGet(0xFFFFFFFFu); });
    EXPECT_EQ(e.errClass, 31u);
    // The message prints the size as a signed number, so 0xFFFFFFFF appears as -1.
    EXPECT_EQ(e.msg, "unable to alloc -1 bytes");
    // Rounding this up to a multiple of 4 would pass the top of 32 bits and give 0, which looks
    // like a request that fits. The size must be refused before such a result is used.
    e = Raised([&] { theLM_Phapi.AlignedBufGet(0xFFFFFFFDu); });
    EXPECT_EQ(e.errClass, 31u);
    // Refused requests take no element; the one left is the first block.
    EXPECT_EQ(theLM_Phapi.AlignedBufCount(), 1);
}

TEST_F(PhapiTest, PoolHoldsAtMostThirteenElements) {
    // Thirteen blocks of 8 bytes are far less than the pool holds, so the next request meets the
    // limit on elements, not on bytes.
    for (int i = 0; i < LM_POOL_MAX_ELEMENTS; ++i) ASSERT_NE(theLM_Phapi.AlignedBufGet(8), nullptr) << i;
    HostError e = Raised([&] { theLM_Phapi.AlignedBufGet(8); });
    EXPECT_EQ(e.errClass, 31u);
    EXPECT_EQ(e.msg, "too many elements allocated");
    EXPECT_EQ(theLM_Phapi.AlignedBufCount(), 13);
}

TEST_F(PhapiNoHost, WithoutAHostReportsGoToTheDebugChannel) {
    // With no host to raise the error, the refusal returns to the caller as null, so callers have
    // to check for it.
    EXPECT_EQ(theLM_Phapi.AlignedBufGet(LM_POOL_SIZE + 1u), nullptr);
    for (int i = 0; i < LM_POOL_MAX_ELEMENTS; ++i) theLM_Phapi.AlignedBufGet(1);
    EXPECT_EQ(theLM_Phapi.AlignedBufGet(1), nullptr);
    EXPECT_EQ(theLM_Phapi.AlignedBufCount(), 13);
    // With a null message the log line ends after the line number, without a colon and text.
    LM_Phapi::ExceptionThrow(33, 77, "include/FlashAlg", nullptr);
    const std::string log = RamlogText();
    char want[128];
    std::snprintf(want, sizeof want, ": unable to alloc %u bytes\n", LM_POOL_SIZE + 1u);
    EXPECT_NE(log.find("Error at host_link/LM_Phapi.cpp line "), std::string::npos) << log;
    EXPECT_NE(log.find(want), std::string::npos) << log;
    EXPECT_NE(log.find(": too many elements allocated\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Error at include/FlashAlg line 77\n"), std::string::npos) << log;
    // The host object exists in the fixture but was never registered, so nothing may reach it.
    EXPECT_TRUE(host.errors.empty());
    // ExcErrorMsg never returns, host or not.
    EXPECT_ANY_THROW(ExcErrorMsg(553, 5, "x.cpp", "no host"));
    EXPECT_NE(RamlogText().find("Error at x.cpp line 5: no host\n"), std::string::npos);
}

TEST_F(PhapiTest, ExcErrorMsgRaisesThroughTheHost) {
    HostError e = Raised([] { ExcErrorMsg(553, 123, "bbm/Some.cpp", "Missing parameter: X"); });
    EXPECT_EQ(e.errClass, 553u);
    EXPECT_EQ(e.line, 123);
    EXPECT_EQ(e.file, "bbm/Some.cpp");
    EXPECT_EQ(e.msg, "Missing parameter: X");
    // A null message is passed on as absent, not turned into an empty text.
    e = Raised([] { ExcErrorMsg(33, 9, "f", nullptr); });
    EXPECT_EQ(e.errClass, 33u);
    EXPECT_FALSE(e.hasMessage);
}

TEST_F(PhapiTest, FailureRecordsPerDut) {
    // Mask 0x5 has bits 0 and 2 set, so DUTs 0 and 2 get the record and 1 and 3 stay empty. The
    // address needs more than 32 bits, which would expose a cut to u32.
    theLM_Phapi.SocketFailStatusSet(AlgorithmTypes::PROGRAM, 0x5, 0x123456789ull);
    AlgorithmTypes::DEV_OP_E op;
    u64 addr;
    const struct {
        int dut;
        AlgorithmTypes::DEV_OP_E op;
        u64 addr;
    } want[] = {{0, AlgorithmTypes::PROGRAM, 0x123456789ull},
                {1, AlgorithmTypes::NO_OP, 0},
                {2, AlgorithmTypes::PROGRAM, 0x123456789ull},
                {3, AlgorithmTypes::NO_OP, 0}};
    for (const auto& w : want) {
        theLM_Phapi.SocketFailStatusGet(w.dut, op, addr);
        EXPECT_EQ(op, w.op) << w.dut;
        EXPECT_EQ(addr, w.addr) << w.dut;
    }
    theLM_Phapi.SocketFailStatusClear();
    theLM_Phapi.SocketFailStatusGet(0, op, addr);
    EXPECT_EQ(op, AlgorithmTypes::NO_OP);
    // DUT numbers here count from 0 to 3; -1 and 4 are the first values outside, each with its own
    // assertion text.
    HostError e = Raised([&] { theLM_Phapi.SocketFailStatusGet(-1, op, addr); });
    EXPECT_EQ(e.errClass, 32u);
    EXPECT_EQ(e.msg, "assert failed: nDUT>=0");
    e = Raised([&] { theLM_Phapi.SocketFailStatusGet(4, op, addr); });
    EXPECT_EQ(e.msg, "assert failed: nDUT<MAX_SOCKET_NUM");
}

TEST_F(PhapiTest, EventLogSplitter) {
    // Lengths around the limit of 85 characters a line: exactly full, one over, and long enough
    // for three lines.
    const std::string s85(85, 'a'), s86 = std::string(85, 'b') + "c", s200(200, 'x');
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    // Empty lines are dropped, and a full line leaves no empty one behind it. A carriage return
    // breaks lines only when the text has no line feed; otherwise it stays at the end of its line.
    // The 200 characters split into 85, 85 and 30.
    const Case cases[] = {
        {"empty", "", {}},
        {"only a line feed", "\n", {}},
        {"exactly 85", s85, {s85}},
        {"86", s86, {std::string(85, 'b'), "c"}},
        {"two line feeds between", "a\n\nb", {"a", "b"}},
        {"several breaks", "one\ntwo\n\n\nthree\n", {"one", "two", "three"}},
        {"CR LF keeps the CR", "a\r\nb\r\n", {"a\r", "b\r"}},
        {"carriage returns only", "a\rb\r", {"a", "b"}},
        {"long line without breaks", s200, {s200.substr(0, 85), s200.substr(85, 85), s200.substr(170)}},
        {"short then long", "hdr\n" + s86, {"hdr", std::string(85, 'b'), "c"}},
    };
    for (const Case& c : cases) {
        host.eventLog.clear();
        Post2EvtLog(c.text.c_str());
        EXPECT_EQ(host.eventLog, c.lines) << c.name;
    }
}

TEST_F(PhapiNoHost, DebugOptionSendsFormattedPrintToTheEventLog) {
    // The result is the length of the formatted text: "before 1" and its line feed make 9.
    EXPECT_EQ(fc_printf("before %d\n", 1), 9);  // no facade yet: debug channel
    EXPECT_NE(RamlogText().find("before 1\n"), std::string::npos);
    host.SetOption("Debug Messages in Eventlog", 1);
    theLM_Phapi.LMRegisterAPI(&host);
    EXPECT_EQ(fc_printf("x=%d\ny=%s\n", 5, "z"), 8);
    EXPECT_EQ(host.eventLog, (std::vector<std::string>{"x=5", "y=z"}));
    std::string big(1500, 'q');
    // The buffer keeps 999 characters and a terminator. The call returns the length kept, not the
    // 1500 that snprintf would report.
    EXPECT_EQ(fc_printf("%s", big.c_str()), 999);  // the 1000-byte buffer
}

// Has more room than the eleven callbacks offered below, so a missing limit shows up as a wrong
// count and not as a write past the array.
int g_cbOrder[12];
int g_cbCount = 0;
// Each N makes a separate plain function that records its own number, since a function pointer
// cannot carry data with it.
template <int N>
void Cb() {
    g_cbOrder[g_cbCount++] = N;
}

TEST_F(PhapiNoHost, InitCallbacksRunInOrderAtInitialisation) {
    g_cbCount = 0;
    // Eleven callbacks for ten places: the last is refused with a note in the log and must not
    // run.
    LM_InitCallback cbs[] = {Cb<0>, Cb<1>, Cb<2>, Cb<3>, Cb<4>, Cb<5>, Cb<6>, Cb<7>, Cb<8>, Cb<9>, Cb<10>};
    for (LM_InitCallback cb : cbs) theLM_Phapi.InitCallbackSet(cb);
    EXPECT_NE(RamlogText().find("LM_Phapi::InitCallbackSet: Max exceeded\n"), std::string::npos);
    theLM_Phapi.LMRegisterAPI(&host);
    ASSERT_EQ(g_cbCount, 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(g_cbOrder[i], i);
    const std::string log = RamlogText();
    EXPECT_NE(log.find("LM_Phapi: InitializeCallBack_0\n"), std::string::npos);
    EXPECT_NE(log.find("LM_Phapi: InitializeCallBack_9\n"), std::string::npos);
    // A later registration replaces the host but does not initialise again.
    SimHost other;
    theLM_Phapi.LMRegisterAPI(&other);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &other);
    EXPECT_EQ(g_cbCount, 10);
    // A null host is ignored, so the one registered before stays in place.
    theLM_Phapi.LMRegisterAPI(nullptr);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &other);
    // The second host is a local that dies at the end of this test, so the pointer must not be
    // left on it for the teardown.
    LM_Phapi::m_flashapi_p = &host;
}

TEST_F(PhapiTest, ClockKeepsRisingAcrossAWrapOfThePlatformClock) {
    OseSetClockUs(0xFFFFF000u);
    u32 before = theLM_Phapi.ClockMS();
    // 0xFFFFF000 microseconds is 4294963 whole milliseconds. The comparison allows for a clock
    // that has moved on since it was set.
    EXPECT_GE(before, 0xFFFFF000u / 1000);
    // A reading lower than the last one is taken as a wrap of the 32-bit microsecond counter. Its
    // full range is 4294967 whole milliseconds, and the new 2000 microseconds add 2.
    OseSetClockUs(2000);
    u32 after = theLM_Phapi.ClockMS();
    EXPECT_GT(after, before);
    EXPECT_GE(after, 4294967u + 2);
}

TEST_F(PhapiTest, AllocationTrackingCopiesAtMost99CharactersAndPrintsWholePointers) {
    const std::string longName(150, 'n');
    int x, y, z;
    AddMallocInfo(&x, 10, "a.cpp");
    AddMallocInfo(&y, 20, longName.c_str());
    AddMallocInfo(&z, 30, "c.cpp");
    RemoveMallocInfo(&x);
    RemoveMallocInfo(&x);  // not listed any more: nothing happens
    // Cleared so that the comparison below can cover the whole log and not just search it.
    RamlogClear();
    DumpMallocInfo();
    char l1[256], l2[256];
    std::snprintf(l1, sizeof l1, "MALLOC: p=0x%lX, %s line 20\n", (unsigned long)(uintptr_t)&y,
                  longName.substr(0, 99).c_str());
    std::snprintf(l2, sizeof l2, "MALLOC: p=0x%lX, c.cpp line 30\n", (unsigned long)(uintptr_t)&z);
    // Exact equality shows that x is gone, that the others keep the order in which they were
    // added, and that the long name was cut to 99 characters.
    EXPECT_EQ(RamlogText(), std::string("DumpMallocInfo:\n") + l1 + l2);
}

}  // namespace
