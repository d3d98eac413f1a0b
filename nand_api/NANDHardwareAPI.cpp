/*
 * Drives NAND devices in up to four sockets through the programmer board's FPGA, either cycle by
 * cycle from the processor or by handing a page to the FPGA's state machine. Initialize must come
 * first: it collects the register addresses, reads the FPGA version and sets m_bSpeedUp, which
 * tells whether the state machine can be used. InitPins and SM_InitNandParameters then prepare the
 * masks that SM_SetSwitchMask writes. For a state-machine page, the data goes into page RAM, a
 * start call returns at once, and a GetResult call waits and returns the mask of failing DUTs.
 */
#include "nand_api/NANDHardwareAPI.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "host_link/LM_Phapi.h"
#include "platform/ose.h"

namespace {
const char* const kFile = "NANDAPI";

// Where the processor's CPM timer-1 counter is read.
constexpr BusAddr kCpmTimer1Counter = 0xFA20099C;
// Polls of the timer while the state-machine reset is held.
constexpr u32 kResetHoldPolls = 100000;

// Bits of the state machine's control register. Bit 0 is busy and bits 4-7 hold one flag per DUT,
// so a low byte of zero means that a run has ended. Code that starts a run strips those status
// bits from the value it writes back.
constexpr u32 SM_BUSY = 0x1;
constexpr u32 SM_START_PROG = 0x100;
constexpr u32 SM_START_CMP_MODE = 0x200;
constexpr u32 SM_START_CMP = 0x400;
constexpr u32 SM_RESET = 0x10000;
constexpr u32 SM_DATA_INPUT = 0x20000;
constexpr u32 SM_SECOND_BUF = 0x20000000;

// Bits of the mass-storage control register. MS_COUNT_MASK holds the sector count minus one.
// MS_LOAD is set only by the two SD_MassStorageLoad calls; the other writers clear it from the
// value they read, so that changing a setting does not also request a load.
constexpr u32 MS_BUSY = 0x400;
constexpr u32 MS_BUF = 0x4000;
constexpr u32 MS_LOAD = 0x20000;
constexpr u32 MS_WRAP = 0x800000;
constexpr u32 MS_COUNT_MASK = 0x3F000000;
constexpr u32 MS_MUX_MASK = 0xC0000000;

// Register self-test patterns; they advance with every run for the life of
// the module.
u16 g_regPatterns[11] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA, 0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};

// Each pass clears the lowest set bit, so the loop runs once per set bit: 0xB becomes 0xA, then
// 0x8, then 0, which gives 3.
int BitCount(u32 v) {
    int n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}

void Dbg(const char* text) { ramlog_puts(text); }
}  // namespace

// Maps pins 0xA0 to 0xBF onto bits 0 to 31, so 0xB2 gives 1 << 18, or 0x40000. Zero means the pin
// has no such bit, which InitPins treats as an unsupported pin.
u32 GetAdxRegValue(PIN_NAME_E pin) { return (pin >= 0xA0 && pin <= 0xBF) ? (1u << (pin - 0xA0)) : 0; }

// ------------------------------------------------------------ object

NANDHardwareAPI::NANDHardwareAPI()
    : m_single_port_p(0), m_gang_port_p(0), m_compare_port_p(0), m_NAND_CTRL_REG(0), m_DUT_WDATA_REG{0, 0, 0, 0},
      m_DUT_RDATA_REG{0, 0, 0, 0}, m_DUT_WSTROBE_REG(0), m_ADDR_MODE_REG(0), m_OSC_FREQ_REG(0), m_OSC_CTRL_REG(0),
      m_PIN_CTRL_REG(0), m_MODE_REG(0), m_EXT_PIN_REG(0), m_FPGA_BRAM_p(0), m_FPGA_ADDR_RAM_p(0), m_FPGA_BRAM3_p(0),
      m_SM_CTRL_REG(0), m_SM_COUNT_REG(0), m_SM_START_ADDR_REG(0), m_SM_SWITCH_MASK_REG{0, 0, 0},
      m_SM_PIN_ROUTE_REG(0), m_SM_COMP_Q_REG(0), m_SM_BITERR_REG(0), m_SM_BUSYWAIT_REG(0), m_MS_CTRL_REG(0),
      m_MS_REG_224(0), m_MS_BYTE_COUNT_REG(0), m_MS_REG_230(0), m_MS_REG_234(0), m_MS_REG_23C(0),
      m_MS_BYTE_COUNT2_REG(0), m_MS_REG_248(0), m_MS_REG_24C(0), m_MS_BRAM_ADDR_REG(0), m_TS_PAGE_ADDR_REG(0),
      m_TS_2ND_BUF_OFFSET(0), m_SM_DATA_MASK(0), m_SM_CTRL_PIN_MASK(0), m_SM_PIN_MODE_FLAGS(0), m_ALE_mask(0),
      m_CLE_mask(0), m_SM_2ND_BUF_START(0), m_FlashProgAPI_p(nullptr), m_pinCE(0), m_pinWE(0), m_pinOE(0),
      m_pinALE(0), m_pinCLE(0), m_FPGAVersion(12), m_FPGARevision(0), m_TSRevision(0), m_BusWidth(8),
      m_bLegacyMode(false), m_bSpeedUp(false) {}

NANDHardwareAPI::~NANDHardwareAPI() {
    // The board is put back as far as possible; a failure is already
    // reported to the host and must not escape a destructor.
    try {
        RestoreHWDefaults();
    } catch (...) {
    }
}

void* NANDHardwareAPI::operator new(size_t, void* place) noexcept { return place; }

// The object lives in a buffer of the services pool, so it must go back through DeleteObj and not
// through delete. A null return means the pool gave no buffer. Initialize still has to be called
// before any hardware access.
NANDHardwareAPI* NANDHardwareAPI::CreateObj() {
    void* p = theLM_Phapi.AlignedBufGet(sizeof(NANDHardwareAPI));
    if (!p) return nullptr;
    return new (p) NANDHardwareAPI();
}

void NANDHardwareAPI::DeleteObj() {
    // The destructor resets the board using the members, so it has to run before the buffer is
    // given back.
    this->~NANDHardwareAPI();
    theLM_Phapi.AlignedBufFree(this);
}

void NANDHardwareAPI::ExceptionThrow(unsigned int errClass, unsigned short line, const char* file,
                                     const char* message) {
    // ErrorReport raises, so the line after it serves the case where no host is attached yet.
    if (m_FlashProgAPI_p) m_FlashProgAPI_p->ErrorReport(errClass, line, file, message);
    ExcErrorMsg(errClass, line, file, message);
}

// ---------------------------------------------------- identification

int NANDHardwareAPI::Initialize(FlashProgAPI* host, bool legacy) {
    // Returns 1 without a host and 0 once the board is ready; an FPGA that cannot be used is
    // raised as an error.
    m_bLegacyMode = legacy;
    m_FlashProgAPI_p = host;
    if (!host) return 1;

    m_single_port_p = host->SingleDataPortGet();
    m_gang_port_p = host->GangDataPortGet();
    m_compare_port_p = host->ComparePortGet();
    m_NAND_CTRL_REG = host->HWRegAddrGet(HWREG_NAND_CTRL);
    for (int i = 0; i < 4; i++) m_DUT_WDATA_REG[i] = host->HWRegAddrGet(HWREG_DUT1_WDATA + i);
    for (int i = 0; i < 4; i++) m_DUT_RDATA_REG[i] = host->HWRegAddrGet(HWREG_DUT1_RDATA + i);
    m_DUT_WSTROBE_REG = host->HWRegAddrGet(HWREG_WSTROBE);
    m_ADDR_MODE_REG = host->HWRegAddrGet(HWREG_ADDR_MODE);
    m_OSC_FREQ_REG = host->HWRegAddrGet(HWREG_OSC_FREQ);
    m_OSC_CTRL_REG = host->HWRegAddrGet(HWREG_OSC_CTRL);
    m_PIN_CTRL_REG = host->HWRegAddrGet(HWREG_PIN_CTRL);
    m_MODE_REG = host->HWRegAddrGet(HWREG_MODE);

    // Clearing the low 16 bits of the control register's address gives the FPGA base, and the
    // registers below are fixed offsets from it. An address of 0x12340010 would give base
    // 0x12340000 and put m_SM_CTRL_REG at 0x12340080.
    const BusAddr B = m_NAND_CTRL_REG & 0xFFFF0000u;
    m_EXT_PIN_REG = B + 0xA8;
    m_FPGA_BRAM_p = B + 0x10000;
    m_FPGA_ADDR_RAM_p = B + 0x12000;
    m_FPGA_BRAM3_p = B + 0x14000;
    m_SM_CTRL_REG = B + 0x80;
    m_SM_COUNT_REG = B + 0x84;
    m_SM_START_ADDR_REG = B + 0x88;
    m_SM_COMP_Q_REG = B + 0x8C;
    m_SM_SWITCH_MASK_REG[0] = B + 0x90;
    m_SM_SWITCH_MASK_REG[1] = B + 0x94;
    m_SM_SWITCH_MASK_REG[2] = B + 0x98;
    m_SM_PIN_ROUTE_REG = B + 0xA0;
    m_SM_BITERR_REG = B + 0xA4;
    m_SM_BUSYWAIT_REG = B + 0xAC;
    m_TS_PAGE_ADDR_REG = B + 0xB0;
    m_MS_BRAM_ADDR_REG = B + 0x250;
    // These addresses are constants and do not follow B, unlike m_MS_BRAM_ADDR_REG above.
    m_MS_CTRL_REG = NAND_MS_CTRL_ADDR;
    m_MS_REG_224 = 0xFA800224;
    m_MS_BYTE_COUNT_REG = NAND_MS_BYTE_COUNT_ADDR;
    m_MS_REG_230 = 0xFA800230;
    m_MS_REG_234 = 0xFA800234;
    m_MS_REG_23C = 0xFA80023C;
    m_MS_BYTE_COUNT2_REG = NAND_MS_BYTE_COUNT2_ADDR;
    m_MS_REG_248 = 0xFA800248;
    m_MS_REG_24C = 0xFA80024C;

    m_bSpeedUp = false;
    m_TSRevision = 0;
    const BusAddr verReg = host->HWRegAddrGet(HWREG_FPGA_VERSION);
    // The low half of the register is the version and the top byte the revision: 0x0400F110 reads
    // as version 0xF110, revision 4.
    m_FPGAVersion = (u16)IoRead32(verReg);
    m_FPGARevision = (u8)(IoRead32(verReg) >> 24);

    char text[160];
    std::snprintf(text, sizeof text, "FPGA version (0x%X; revision %d)\n", m_FPGAVersion, m_FPGARevision);
    Dbg(text);
    Post2EvtLog(text);

    const u16 ver = m_FPGAVersion;
    // The top hex digit tells the families apart. Zero is a standard FPGA, which needs at least
    // version 8 and leaves m_bSpeedUp false.
    if ((ver & 0xF000) == 0 && ver < 8) {
        std::snprintf(text, sizeof text,
                      "I expect to see a standard FPGA version 8 or higher, but this is version 0x%X\n", ver);
        Post2EvtLog(text);
        host->ErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "wrong FPGA version");
        return 1;
    } else if ((ver & 0xF000) == 0) {
        std::snprintf(text, sizeof text, "Using standard FPGA (0x%X)\n", ver);
        Post2EvtLog(text);
    } else if (ver == 0xF019) {
        std::snprintf(text, sizeof text, "Using Nandx16 TSOP FPGA (0x%X)\n", ver);
        Post2EvtLog(text);
    } else if (ver == 0xF110 || ver == 0xF111) {
        std::snprintf(text, sizeof text, "Using Nand accelerated FPGA (0x%X; revision %d)\n", ver, m_FPGARevision);
        Post2EvtLog(text);
        m_bSpeedUp = true;
        if (m_FPGARevision < 3) {
            std::snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", m_FPGARevision);
            ramlog_printf("%s\n", text);
            // Cleared before the error is raised, so that a later RestoreHWDefaults leaves the
            // state machine's registers alone.
            m_bSpeedUp = false;
            ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, text);
        }
    } else if (ver == 0xF112) {
        // From here on a nonzero m_TSRevision marks this FPGA. m_FPGARevision is zeroed so that
        // tests such as revision >= 4, which are about the other accelerated FPGAs, do not match
        // by accident.
        m_TSRevision = m_FPGARevision;
        m_FPGARevision = 0;
        std::snprintf(text, sizeof text, "Using Nand-TS FPGA (0x%X; revision %d)\n", ver, m_TSRevision);
        Post2EvtLog(text);
        m_bSpeedUp = true;
        if (m_TSRevision < 2) {
            std::snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", m_TSRevision);
            ramlog_printf("%s\n", text);
            ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, text);
        }
        // This FPGA has one page RAM of 18432 bytes at offset 0x18000. Its upper half serves as
        // the second buffer, which therefore starts 0x2400 bytes in, at B + 0x1A400.
        m_FPGA_BRAM_p = B + 0x18000;
        m_FPGA_BRAM3_p = B + 0x18000 + TS_PAGE_RAM_SIZE / 2;
        if (m_FPGA_BRAM3_p - m_FPGA_BRAM_p != TS_PAGE_RAM_SIZE / 2)
            ExcErrorMsg(ERR_ASSERT, __LINE__, kFile,
                        "assert failed: (DWORD)m_FPGA_BRAM3_p - (DWORD)m_FPGA_BRAM_p == TS_PAGE_RAM_SIZE/2");
    }

    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    theLM_Phapi.SetFPGAAccessWS(-1);

    // Comes last because the tests use the addresses and revisions found above and the access
    // setting just made. Standard FPGAs are not tested.
    if (m_bSpeedUp) FPGARegisterTest();
    return 0;
}

u32 NANDHardwareAPI::BRAMBufferBytes() const {
    // Room in one page buffer: 0x2400 bytes in the TS page RAM, 0x2000 from revision 4 on, and
    // 0x1000 before that, where both buffers share the first RAM.
    if (m_TSRevision != 0 || m_FPGAVersion == 0xF112) return TS_PAGE_RAM_SIZE / 2;
    return m_FPGARevision >= 4 ? 0x2000 : 0x1000;
}

// ---------------------------------------------------------- self tests

void NANDHardwareAPI::FPGARegisterTest() {
    Dbg("FPGARegisterTest\n");
    // The index in this array plus one is the failure code, so 1 stands for the compare port and 7
    // for the pin control register.
    const BusAddr regs[7] = {m_compare_port_p,    m_DUT_WDATA_REG[0], m_DUT_WDATA_REG[1], m_DUT_WDATA_REG[2],
                             m_DUT_WDATA_REG[3], m_DUT_WSTROBE_REG,  m_PIN_CTRL_REG};
    u16 saved[7];
    for (int r = 0; r < 7; r++) saved[r] = IoRead16(regs[r]);

    int code = 0;
    for (int round = 0; round < 1000; round++) {
        for (int j = 0; j < 4; j++) {
            // All seven registers are written before the first is read back, so a write that also
            // changes a neighbour is caught. j moves the patterns on by one register each time;
            // the highest index used is 3 + 6 = 9.
            for (int r = 0; r < 7; r++) IoWrite16(regs[r], g_regPatterns[j + r]);
            for (int r = 0; r < 7; r++) {
                u16 got = IoRead16(regs[r]);
                u16 want = g_regPatterns[j + r];
                // Only the low byte of the pin control register has to read back as written.
                bool bad = (r == 6) ? ((got & 0xFF) != (want & 0xFF)) : (got != want);
                // A later mismatch replaces an earlier one, so the report names the last register
                // that failed.
                if (bad) code = r + 1;
            }
        }
        // Gives the next round new values; a pattern at 0xFFFF wraps to 0.
        for (u16& p : g_regPatterns) p = (u16)(p + 1);
    }
    // The saved values go back before the error below is raised, since nothing after the raise
    // would run.
    for (int r = 0; r < 7; r++) IoWrite16(regs[r], saved[r]);

    if (code != 0) {
        char text[80];
        std::snprintf(text, sizeof text, "FPGARegisterTest failed - code %d\n", code);
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, text);
    }
    FPGATest_BRAM();
}

void NANDHardwareAPI::FPGATest_BRAM() {
    Dbg("FPGATest_BRAM\n");
    const bool ts = m_TSRevision != 0;
    const u32 words = ts ? TS_PAGE_RAM_SIZE / 4 : 0x4000 / 4;  // 4608 or 4096
    u32* pat = static_cast<u32*>(m_FlashProgAPI_p->HostMemAlloc(words * 4));
    if (!pat) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "FPGATest_BRAM: no memory for the test pattern");
    static const u32 kPattern[8] = {0x12345678, 0x00000000, 0xFFFFFFFF, 0x55555555,
                                    0xAAAAAAAA, 0x55AA55AA, 0x00FF00FF, 0xFF00FF00};
    for (u32 k = 0; k < words; k++) pat[k] = kPattern[k % 8];

    // From revision 4 on the second buffer is a RAM of its own and is tested as such.
    const bool second = !ts && m_FPGARevision >= 4;
    // The tests only record a code and leave their loops. Nothing is raised until the RAM is
    // cleared and the pattern memory is back with the host.
    int code = 0;
    for (u32 i = 0; i < 1000 && code == 0; i++) {
        if (!ts) {
            // Each word gets its index times the pass number, so from pass 1 on no two words are
            // equal and a wrong address shows as a wrong value. The second RAM uses i + 1. In pass
            // 0 the first therefore holds zeros and the second 0, 1, 2 and so on; if both answered
            // to the same address, word 1 would read 1 instead of 0 and give code 1.
            for (u32 k = 0; k < 2048; k++) IoWrite32(m_FPGA_BRAM_p + 4 * k, k * i);
            if (second)
                for (u32 k = 0; k < 2048; k++) IoWrite32(m_FPGA_BRAM3_p + 4 * k, k * (i + 1));
            for (u32 k = 0; k < 2048 && code == 0; k++)
                if (IoRead32(m_FPGA_BRAM_p + 4 * k) != k * i) code = 1;
            if (second && code == 0)
                for (u32 k = 0; k < 2048 && code == 0; k++)
                    if (IoRead32(m_FPGA_BRAM3_p + 4 * k) != k * (i + 1)) code = 2;
        } else {
            for (u32 k = 0; k < 4608; k++) IoWrite32(m_FPGA_BRAM_p + 4 * k, k * i);
            for (u32 k = 0; k < 4608 && code == 0; k++)
                if (IoRead32(m_FPGA_BRAM_p + 4 * k) != k * i) code = 2;
        }
    }
    // The second stage uses bit patterns instead of products, and outside the TS FPGA it also
    // covers the 16 words of address RAM. Codes 50, 51 and 52 are then the first buffer, the
    // address RAM and the second buffer.
    for (int round = 0; round < 100 && code == 0; round++) {
        if (!ts) {
            for (u32 k = 0; k < 2048; k++) IoWrite32(m_FPGA_BRAM_p + 4 * k, pat[k]);
            for (u32 k = 0; k < 16; k++) IoWrite32(m_FPGA_ADDR_RAM_p + 4 * k, pat[k]);
            // In round 0 both buffers get the same data, as the pattern repeats every 8 words.
            // From round 1 on the random sums make them differ.
            if (second)
                for (u32 k = 0; k < 2048; k++) IoWrite32(m_FPGA_BRAM3_p + 4 * k, pat[2048 + k]);
            for (u32 k = 0; k < 2048 && code == 0; k++)
                if (IoRead32(m_FPGA_BRAM_p + 4 * k) != pat[k]) code = 50;
            for (u32 k = 0; k < 16 && code == 0; k++)
                if (IoRead32(m_FPGA_ADDR_RAM_p + 4 * k) != pat[k]) code = 51;
            if (second)
                for (u32 k = 0; k < 2048 && code == 0; k++)
                    if (IoRead32(m_FPGA_BRAM3_p + 4 * k) != pat[2048 + k]) code = 52;
        } else {
            for (u32 k = 0; k < 4608; k++) IoWrite32(m_FPGA_BRAM_p + 4 * k, pat[k]);
            for (u32 k = 0; k < 4608 && code == 0; k++)
                if (IoRead32(m_FPGA_BRAM_p + 4 * k) != pat[k]) code = 3;
        }
        // One rand call may give as few as 15 bits, so the multiplication spreads it into the
        // upper bits of the word. The sums wrap modulo 2^32.
        for (u32 k = 0; k < 4096; k++) pat[k] += (u32)std::rand() * 2654435761u + (u32)std::rand();
    }
    const u32 clearWords = ts ? 4608 : 2048;
    for (u32 k = 0; k < clearWords; k++) IoWrite32(m_FPGA_BRAM_p + 4 * k, 0);
    if (!ts) {
        for (u32 k = 0; k < 16; k++) IoWrite32(m_FPGA_ADDR_RAM_p + 4 * k, 0);
        if (second)
            for (u32 k = 0; k < 2048; k++) IoWrite32(m_FPGA_BRAM3_p + 4 * k, 0);
    }
    // Must come before the error below, which would otherwise leave the host's memory taken.
    m_FlashProgAPI_p->HostMemFree(pat);
    if (code != 0) {
        char text[80];
        std::snprintf(text, sizeof text, "Reset to solve: BRAM failed - code %d", code);
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, text);
    }
}

// -------------------------------------------------------------- resets

void NANDHardwareAPI::SM_Clear() {
    // Holds SM_RESET for a while, writes zero, and then insists that the reset took: the control,
    // compare result and bit-error registers must all read zero.
    IoWrite32(m_SM_CTRL_REG, IoRead32(m_SM_CTRL_REG) | SM_RESET);
    // Hold the reset until the timer has moved on by at least one count
    // (a change, so that a wrap from 0xFFFF also ends the wait).
    const u16 start = IoRead16(kCpmTimer1Counter);
    // The poll limit ends the wait even when the timer stands still.
    for (u32 i = 0; i < kResetHoldPolls; i++)
        if (IoRead16(kCpmTimer1Counter) != start) break;
    IoWrite32(m_SM_CTRL_REG, 0);
    IoWrite32(m_SM_START_ADDR_REG, 0);
    u32 ctrl = IoRead32(m_SM_CTRL_REG);
    // Busy is tested first because it would also make the register nonzero and end in the less
    // exact message below.
    if (ctrl & SM_BUSY) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "Clear: SM busy fail");
    if (ctrl != 0) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "Clear: SM reset failed");
    if (IoRead32(m_SM_COMP_Q_REG) != 0) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "Clear: Compare result reset failed");
    if (IoRead32(m_SM_BITERR_REG) != 0)
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "Clear: BitError result reset failed");
}

void NANDHardwareAPI::SetFPGADefaults() {
    IoWrite32(m_SM_COUNT_REG, 0);
    IoWrite32(m_SM_START_ADDR_REG, 0);
    for (int i = 0; i < 3; i++) IoWrite32(m_SM_SWITCH_MASK_REG[i], 0);
    IoWrite32(m_SM_START_ADDR_REG, 0);
    IoWrite32(m_SM_PIN_ROUTE_REG, 0);
    SM_Clear();
    if (IsDUTSpecificCESupported()) ExtPinEnable(false);
    // ORing the values gives zero only if each register reads zero, so one test covers them all.
    // The message cannot tell which one failed.
    u32 v = IoRead32(m_SM_COUNT_REG) | IoRead32(m_SM_START_ADDR_REG) | IoRead32(m_SM_SWITCH_MASK_REG[0]) |
            IoRead32(m_SM_SWITCH_MASK_REG[2]) | IoRead32(m_SM_SWITCH_MASK_REG[1]) | IoRead32(m_SM_PIN_ROUTE_REG) |
            IoRead32(m_SM_START_ADDR_REG);
    if (v != 0) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "SetFPGADefaults: Register reset fail");
}

void NANDHardwareAPI::RestoreHWDefaults() {
    // The destructor comes here even when Initialize never ran and the register addresses are
    // still 0.
    if (!m_FlashProgAPI_p || m_NAND_CTRL_REG == 0) return;  // never set up
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    theLM_Phapi.SetNandLegacyMode(false);
    theLM_Phapi.SetFPGAAccessWS(-1);
    m_FlashProgAPI_p->AccessTimingSet(0);
    // Takes back the bit that InitPins sets in legacy mode.
    IoWrite16(m_ADDR_MODE_REG, (u16)(IoRead16(m_ADDR_MODE_REG) & ~0x100));
    if (m_bSpeedUp) {
        // The masks go first: SM_Clear may raise an error, and by then they have already been
        // written to zero.
        SM_ResetSwitchMask();
        SM_Clear();
    }
}

// ---------------------------------------------------------------- pins

void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) {
    m_pinCE = ce;
    m_pinWE = we;
    m_pinOE = oe;
    m_pinALE = ale;
    m_pinCLE = cle;
    // The masks and the routing start empty because the branches below OR their bits in.
    // SM_SetSwitchMask later writes the masks to the FPGA, so InitPins has to run before it.
    m_SM_CTRL_PIN_MASK = 0;
    m_SM_PIN_MODE_FLAGS = 0;
    IoWrite32(m_SM_PIN_ROUTE_REG, 0);
    m_FlashProgAPI_p->PinSetupBegin(16);

    if (m_bLegacyMode) {
        if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
        theLM_Phapi.SetNandLegacyMode(true);
        // The three writes together leave the low byte at 0x3F. SetDataPins raises bit 6 again for
        // the length of one cycle.
        IoWrite32(m_OSC_CTRL_REG, IoRead32(m_OSC_CTRL_REG) | 0x0F);
        IoWrite32(m_OSC_CTRL_REG, IoRead32(m_OSC_CTRL_REG) | 0x30);
        IoWrite32(m_OSC_CTRL_REG, IoRead32(m_OSC_CTRL_REG) & ~0xC0u);
        IoWrite16(m_PIN_CTRL_REG, (u16)(IoRead16(m_PIN_CTRL_REG) & ~0x3));
        // Legacy mode has fixed pins. By the rule of GetAdxRegValue, 0xA4 to 0xA7 are bits 4 to 7,
        // hence 0x10 for CLE, 0x20 for ALE and 0xF0 for all four. A caller that names other pins
        // gets an error.
        m_CLE_mask = 0x10;
        m_ALE_mask = 0x20;
        IoWrite16(m_ADDR_MODE_REG, (u16)(IoRead16(m_ADDR_MODE_REG) | 0x100));
        m_SM_CTRL_PIN_MASK = 0xF0;
        m_SM_PIN_MODE_FLAGS = 0;
        if (we != 0xA6 || oe != 0xA7 || ale != 0xA5 || cle != 0xA4) ExceptionThrow(ERR_ASSERT, __LINE__, kFile, nullptr);
    } else {
        if (oe == 5 || oe == 9) {
            m_SM_PIN_MODE_FLAGS |= 0x1;
        } else if (oe == 0xBB) {
            // OE has to be set up before WE: this write clears bits 0-11 before setting 0x0800 and
            // would wipe out the 0x0100 of the WE branch. In the order used, the two leave 0x0900
            // there.
            IoWrite16(m_OSC_FREQ_REG, (u16)((IoRead16(m_OSC_FREQ_REG) & 0xF000) | 0x0800));
            m_SM_CTRL_PIN_MASK |= 0x08000000;
            IoWrite32(m_SM_PIN_ROUTE_REG, IoRead32(m_SM_PIN_ROUTE_REG) | 0x400000);
        } else {
            ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for OE pin");
        }
        if (we == 6 || we == 10) {
            m_SM_PIN_MODE_FLAGS |= 0x2;
        } else if (we == 0xBA) {
            // Keeps bits 10-15, so the 0x0800 that the OE branch may have set survives.
            IoWrite16(m_OSC_FREQ_REG, (u16)((IoRead16(m_OSC_FREQ_REG) & 0xFC00) | 0x0100));
            m_SM_CTRL_PIN_MASK |= 0x04000000;
        } else {
            ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for WE pin");
        }
        if (!m_bSpeedUp) {
            // Without the state machine any pin from 0xA0 to 0xBF will do, as its bit is simply
            // computed.
            m_ALE_mask = GetAdxRegValue(ale);
            if (m_ALE_mask == 0) ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for ALE pin");
            m_CLE_mask = GetAdxRegValue(cle);
            if (m_CLE_mask == 0) ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for CLE pin");
        } else {
            // With the state machine only the pins listed here are accepted. Their masks equal
            // GetAdxRegValue of the pin, so 0xBD is bit 29, or 0x20000000. Pins 0xBC, 0xBD and
            // 0xBE also need route bits, while 0xB1 and 0xB2 do not.
            u32 route = 0;
            if (ale == 0xB2) {
                m_ALE_mask = 0x40000;
            } else if (ale == 0xBC) {
                m_ALE_mask = 0x10000000;
                route |= 0x2000000;
            } else if (ale == 0xBE) {
                m_ALE_mask = 0x40000000;
                route |= 0x20000000;
            } else {
                ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for ALE pin");
            }
            if (cle == 0xB1) {
                m_CLE_mask = 0x20000;
            } else if (cle == 0xBD) {
                m_CLE_mask = 0x20000000;
                route |= 0xC000000;
            } else {
                ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for CLE pin");
            }
            m_SM_CTRL_PIN_MASK |= m_ALE_mask | m_CLE_mask;
            if (route) IoWrite32(m_SM_PIN_ROUTE_REG, IoRead32(m_SM_PIN_ROUTE_REG) | route);
        }
        // Idle levels: CE, WE and OE are active low on a NAND device and rest high, while ALE and
        // CLE rest low.
        m_FlashProgAPI_p->PinDriverSet(ale, 1, PIN_LOW);
        m_FlashProgAPI_p->PinDriverSet(cle, 1, PIN_LOW);
        m_FlashProgAPI_p->PinDriverSet(ce, 1, PIN_HIGH);
        m_FlashProgAPI_p->PinDriverSet(we, 4, PIN_HIGH);
        m_FlashProgAPI_p->PinDriverSet(oe, 4, PIN_HIGH);
    }
    // With both latch signals off, the next bus cycle is a data cycle and not a command or an
    // address.
    SetCLE(false);
    SetALE(false);
}

void NANDHardwareAPI::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level) {
    // In legacy mode pin 8 is the low four bits of the control register, one per DUT. Low reaches
    // only the active DUTs, while high releases all four: with active mask 0x5, 0xF becomes 0xA,
    // so DUTs 2 and 4 stay high.
    if (m_bLegacyMode && pin == 8) {
        u32 v = IoRead32(m_NAND_CTRL_REG);
        if (level == PIN_LOW)
            v &= ~(u32)(ActiveDUTMaskGet() & 0x0F);
        else if (level == PIN_HIGH)
            v |= 0x0F;
        else
            ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, nullptr);
        IoWrite32(m_NAND_CTRL_REG, v);
        return;
    }
    m_FlashProgAPI_p->PinLevelSet(pin, level, 0, 0);
}

void NANDHardwareAPI::ExtPinEnable(bool on) {
    if (!IsDUTSpecificCESupported())
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: IsDUTSpecificCESupported()==true");
    u16 mode = IoRead16(m_MODE_REG);
    if (on) {
        // Each line owns four bits, one per DUT, in the layout that ExtPinSet uses. A line whose
        // mode bit is set starts high for all DUTs: mode bits 0x08 and 0x10 give 0x000000FF.
        u32 v = 0;
        if (mode & 0x8) v |= 0xFu << 0;
        if (mode & 0x10) v |= 0xFu << 4;
        if (mode & 0x20) v |= 0xFu << 8;
        if (mode & 0x40) v |= 0xFu << 12;
        if (mode & 0x4) v |= 0xFu << 16;
        if (mode & 0x8000) v |= 0xFu << 20;
        // The levels are written before bit 0x4000 switches the lines on, so that they do not
        // start from whatever the register held before.
        IoWrite32(m_EXT_PIN_REG, v);
        IoWrite16(m_MODE_REG, (u16)(IoRead16(m_MODE_REG) | 0x4000));
    } else {
        IoWrite16(m_MODE_REG, (u16)(mode & ~0x4000));
    }
}

void NANDHardwareAPI::ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, u8 dutMask) {
    if (!IsDUTSpecificCESupported())
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: IsDUTSpecificCESupported()==true");
    // Finds the lowest bit of the pin's group of four; pins 4 and 8 share one group. Pin 0xE2 with
    // DUT mask 0x5 touches bits 0x50.
    int shift;
    switch (pin) {
        case 0xE1: shift = 0; break;
        case 0xE2: shift = 4; break;
        case 0xE3: shift = 8; break;
        case 0xE4: shift = 12; break;
        case 4:
        case 8: shift = 16; break;
        case 26: shift = 20; break;
        default: ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, nullptr);
    }
    // Only the four DUT bits reach the line's nibble.
    const u32 bits = (u32)(dutMask & 0x0F) << shift;
    // Read, change and write back, so that the other lines and the DUTs outside the mask keep
    // their levels.
    u32 v = IoRead32(m_EXT_PIN_REG);
    if (level == PIN_LOW)
        v &= ~bits;
    else if (level == PIN_HIGH)
        v |= bits;
    else
        ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, nullptr);
    IoWrite32(m_EXT_PIN_REG, v);
}

void NANDHardwareAPI::SetDataPins(u16 value, bool write) {
    // Outside legacy mode the call does nothing.
    if (!m_bLegacyMode) return;
    IoWrite32(m_NAND_CTRL_REG, IoRead32(m_NAND_CTRL_REG) | 0x40);
    // Bit 0x40 of this register is up only around the one port access and is taken back
    // afterwards, while the same bit in the control register stays set.
    IoWrite32(m_OSC_CTRL_REG, IoRead32(m_OSC_CTRL_REG) | 0x40);
    if (write)
        IoWrite16(m_gang_port_p, value);
    else
        (void)IoRead16(m_gang_port_p);
    IoWrite32(m_OSC_CTRL_REG, IoRead32(m_OSC_CTRL_REG) & ~0x40u);
}

// ------------------------------------------------- processor data path

void NANDHardwareAPI::WriteUnits(const u8* buffer, u32 count, bool wide) {
    // count is in bus units and not bytes: a wide unit takes two bytes of the buffer.
    IoWriteBlock16(m_gang_port_p, buffer, count, wide);
}

void NANDHardwareAPI::DataWriteBuff8(const u8* buffer, u32 count) { WriteUnits(buffer, count, false); }
void NANDHardwareAPI::DataWriteBuff16(const u8* buffer, u32 count) { WriteUnits(buffer, count, true); }

u16 NANDHardwareAPI::CompareUnits(const u8* buffer, u32 count, bool wide) {
    u16 result = 0;
    const u32 ub = wide ? 2 : 1;
    // Each block compare returns how many units it took and may stop early at a mismatch, so the
    // loop resumes behind that unit until the buffer is used up. It relies on every call taking at
    // least one unit. A DUT that differed once stays in the result.
    for (u32 i = 0; i < count;) {
        u16 mism;
        i += IoCompareBlock16(m_compare_port_p, m_gang_port_p, buffer + ub * i, count - i, wide, mism);
        result |= mism;
    }
    return result & 0x0F;
}

// Lets each DUT have up to maxBitErrors wrong bits over the whole buffer, not per unit, and
// returns the mask of DUTs above that. The block compare finds the differing units quickly; the
// wrong bits are counted only there, from each DUT's own read register.
u16 NANDHardwareAPI::CompareUnitsAllowance(const u8* buffer, u32 count, bool wide, int maxBitErrors,
                                           u32* failInfo) {
    // A negative allowance counts as zero, so the first wrong bit fails the DUT.
    const int limit = maxBitErrors < 0 ? 0 : maxBitErrors;
    int counts[4] = {0, 0, 0, 0};
    const u32 ub = wide ? 2 : 1;
    for (u32 done = 0; done < count;) {
        u16 read;
        done += IoCompareBlock16(m_compare_port_p, m_gang_port_p, buffer + ub * done, count - done, wide, read);
        const u16 mism = read & 0x0F;
        if (!mism) continue;
        const u32 i = done - 1;  // the unit that differed
        // The compare port still holds the expected value of the unit at which the block compare
        // stopped, so it must be read before the next block starts.
        const u16 expected = IoRead16(m_compare_port_p);
        for (int k = 0; k < 4; k++) {
            // A DUT already above the limit is skipped, which keeps its failInfo at the unit where
            // it crossed.
            if (!(mism & (1u << k)) || counts[k] > limit) continue;
            u16 diff = (u16)(expected ^ IoRead16(m_DUT_RDATA_REG[k]));
            // On an 8-bit bus the upper half of the port carries no data of this unit and must not
            // add to the count.
            if (!wide) diff &= 0xFF;
            counts[k] += BitCount(diff);
            // Packs the unit index into the low 24 bits and the count into the top 8. With a limit
            // of 4 and 4 errors so far, two wrong bits in unit 300 give 0x0600012C. Entries of
            // DUTs within the limit are not written.
            if (failInfo && counts[k] > limit) failInfo[k] = i | ((u32)counts[k] << 24);
        }
    }
    u16 result = 0;
    for (int k = 0; k < 4; k++)
        if (counts[k] > limit) result |= (u16)(1u << k);
    return result;
}

u16 NANDHardwareAPI::DataCompareBuff8(const u8* buffer, u32 count) { return CompareUnits(buffer, count, false); }
u16 NANDHardwareAPI::DataCompareBuff16(const u8* buffer, u32 count) { return CompareUnits(buffer, count, true); }
u16 NANDHardwareAPI::DataCompareBuff8(const u8* buffer, u32 count, int maxBitErrors, u32* failInfo) {
    return CompareUnitsAllowance(buffer, count, false, maxBitErrors, failInfo);
}
u16 NANDHardwareAPI::DataCompareBuff16(const u8* buffer, u32 count, int maxBitErrors, u32* failInfo) {
    return CompareUnitsAllowance(buffer, count, true, maxBitErrors, failInfo);
}

// ------------------------------------------------------- state machine

void NANDHardwareAPI::SM_InitNandParameters(const NAND_API_PARMS* parms) {
    m_SM_DATA_MASK = 0;
    // Builds the configuration word: address bytes in bits 0-2, the two-byte read command in bit
    // 4, the bus width code from bit 8 and the wait states in bits 12-14. Five address bytes, a
    // two-byte read, 8 bits and 2 wait states make 0x2315.
    u32 config = parms->NumAddrBytes & 7;
    if (parms->TwoByteReadCmd) config |= 0x10;
    m_BusWidth = (u8)parms->DataWidth;
    const bool rev4 = m_FPGARevision >= 4 || m_TSRevision != 0;
    if (parms->DataWidth == 8) {
        m_SM_DATA_MASK = 0xFF;
        config += 0x300;
        m_SM_2ND_BUF_START = rev4 ? 0x4000 : 0x1000;
        // This offset counts bus units: 0x2400 bytes on an 8-bit bus and 0x1200 words on a 16-bit
        // one are the same place, the middle of the TS page RAM.
        m_TS_2ND_BUF_OFFSET = 0x2400;
    } else if (parms->DataWidth == 16) {
        m_SM_DATA_MASK = 0xFFFF;
        config += 0x400;
        m_SM_2ND_BUF_START = rev4 ? 0x1000 : 0x800;
        m_TS_2ND_BUF_OFFSET = 0x1200;
    } else {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "unsupported data width");
    }
    config |= (parms->WaitStates << 12) & 0x7000;

    IoWrite32(m_SM_COUNT_REG, config);
    // Puts another access between the register write and its read-back. It overwrites the first
    // word of the page RAM, so page data must be loaded after this method has run.
    IoWrite32(m_FPGA_BRAM_p, 0);
    const u32 cfgBack = IoRead32(m_SM_COUNT_REG);
    if (cfgBack != config) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "SM_COUNT_REG verify fail");
    const u32 start = parms->PageSize & 0xFFFF;
    IoWrite32(m_SM_START_ADDR_REG, start);
    IoWrite32(m_FPGA_BRAM_p, 0);
    const u32 startBack = IoRead32(m_SM_START_ADDR_REG);
    if (startBack != start) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "m_SM_START_ADDR_REG verify fail");
    ramlog_printf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
                  (int)(startBack & 0xFFFF), (int)(cfgBack & 7), (int)((cfgBack >> 4) & 1),
                  (int)((cfgBack >> 12) & 7));
    // The delay is given in microseconds and the register counts 48 MHz clocks, so 10 becomes 480.
    // FPGAs without the register only log that the delay has no effect.
    if ((m_FPGAVersion == 0xF110 || m_FPGAVersion == 0xF111) && m_FPGARevision >= 6) {
        IoWrite32(m_SM_BUSYWAIT_REG, parms->uSdelayBusyPoll * 48);
        ramlog_printf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n", (int)IoRead32(m_SM_BUSYWAIT_REG));
    } else if (parms->uSdelayBusyPoll != 0) {
        ramlog_printf("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n",
                      (int)parms->uSdelayBusyPoll);
    }
}

void NANDHardwareAPI::SM_SetNandAddr(const u32 address[5], bool second) {
    // The address RAM holds two address sets, the second one 8 words after the first; five words
    // of each are written here.
    const BusAddr base = m_FPGA_ADDR_RAM_p + (second ? 8 * 4 : 0);
    for (int w = 0; w < 5; w++) IoWrite32(base + 4 * w, address[w]);
}

void NANDHardwareAPI::SM_SetInterleavedVerify(bool on) {
    // This bit shares the register with the NAND parameters. SM_InitNandParameters rewrites the
    // whole word and clears it, so interleaving has to be chosen after that call.
    u32 v = IoRead32(m_SM_COUNT_REG);
    IoWrite32(m_SM_COUNT_REG, on ? (v | 0x20) : (v & ~0x20u));
}

void NANDHardwareAPI::SM_SetSwitchMask(int mux, int input) {
    // Uses the data mask from SM_InitNandParameters and the pin masks from InitPins, so both must
    // have run. SM_ResetSwitchMask undoes all of it.
    IoWrite32(m_SM_SWITCH_MASK_REG[0], m_SM_DATA_MASK);
    IoWrite32(m_SM_SWITCH_MASK_REG[1], m_SM_CTRL_PIN_MASK);
    IoWrite32(m_SM_SWITCH_MASK_REG[2], m_SM_PIN_MODE_FLAGS);
    TS_DataInputSel(input);
    TS_SetBRAM_Mux(mux);
}

void NANDHardwareAPI::SM_ResetSwitchMask() {
    for (int i = 0; i < 3; i++) IoWrite32(m_SM_SWITCH_MASK_REG[i], 0);
    TS_DataInputSel(0);
    TS_SetBRAM_Mux(0);
}

void NANDHardwareAPI::TS_DataInputSel(int sel) {
    // The status bits are taken out of the value read, so that they are not written back as if
    // they were settings.
    u32 v = IoRead32(m_SM_CTRL_REG) & ~(SM_BUSY | 0xF0u);
    if (sel == 0)
        IoWrite32(m_SM_CTRL_REG, v & ~SM_DATA_INPUT);
    else if (sel == 1)
        IoWrite32(m_SM_CTRL_REG, v | SM_DATA_INPUT);
    else
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: false");
}

void NANDHardwareAPI::TS_SetBRAM_Mux(int mux) {
    u32 v = IoRead32(m_MS_CTRL_REG) & ~(MS_MUX_MASK | MS_LOAD);
    // The selection is cleared in a write of its own before a new one is set. An unknown mux value
    // is therefore raised with the field already at 0.
    IoWrite32(m_MS_CTRL_REG, v);
    if (mux == 0) return;
    if (mux == 2)
        IoWrite32(m_MS_CTRL_REG, v | 0x80000000u);
    else
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: false");
}

void NANDHardwareAPI::CopyData2BRAM(const u8* source, bool second, u32 bytes) {
    // Checked before the first write, so an oversized page cannot run from one buffer into the
    // other.
    const u32 room = BRAMBufferBytes();
    if (bytes > room) {
        char text[96];
        std::snprintf(text, sizeof text, "CopyData2BRAM: %u bytes do not fit a %u-byte buffer", (unsigned)bytes,
                      (unsigned)room);
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, text);
    }
    // Before revision 4 the second buffer is the upper 0x1000 bytes of the first RAM; later FPGAs
    // have a separate address for it.
    BusAddr dst = second ? ((m_FPGARevision >= 4 || m_TSRevision != 0) ? m_FPGA_BRAM3_p : m_FPGA_BRAM_p + 0x1000)
                         : m_FPGA_BRAM_p;
    const u32 words = bytes / 4;
    // Source bytes are joined in big-endian order whatever machine this runs on, so the first byte
    // of the page lands in the top byte of the word.
    for (u32 w = 0; w < words; w++) IoWrite32(dst + 4 * w, GetBE32(source + 4 * w));
    // The tail goes byte by byte: nothing past the source is read.
    for (u32 b = words * 4; b < bytes; b++) IoWrite8(dst + b, source[b]);
}

void NANDHardwareAPI::SM_DataWriteBuff8(u32 units, bool second) {
    u32 start = units & 0xFFFF;
    // For the second buffer the word also carries a flag and the buffer's start in its upper half.
    // With 2112 units and start 0x1000 it becomes 0x30000840.
    if (second) start |= SM_SECOND_BUF | (m_SM_2ND_BUF_START << 16);
    IoWrite32(m_SM_START_ADDR_REG, start);
    if (m_TSRevision != 0) IoWrite32(m_TS_PAGE_ADDR_REG, second ? m_TS_2ND_BUF_OFFSET : 0);
    // The start bit goes in last, since the run uses the registers set above. The call does not
    // wait; SM_ProgData_GetResult does.
    IoWrite32(m_SM_CTRL_REG, (IoRead32(m_SM_CTRL_REG) & ~(SM_BUSY | 0xF0u)) | SM_START_PROG);
}

int NANDHardwareAPI::SM_DataCompareBuff8(u32 units, bool second, bool mode) {
    u32 start = units & 0xFFFF;
    if (second) start |= SM_SECOND_BUF | (m_SM_2ND_BUF_START << 16);
    IoWrite32(m_SM_START_ADDR_REG, start);
    if (m_TSRevision != 0) IoWrite32(m_TS_PAGE_ADDR_REG, second ? m_TS_2ND_BUF_OFFSET : 0);
    IoWrite32(m_SM_CTRL_REG,
              (IoRead32(m_SM_CTRL_REG) & ~(SM_BUSY | 0xF0u)) | (mode ? SM_START_CMP_MODE : SM_START_CMP));
    // Zero says only that the compare was started. Mismatches come from SM_VerData_GetResult.
    return 0;
}

void NANDHardwareAPI::PulseSMReset() {
    // Unlike SM_Clear, this puts the control bits that are not status back after the reset, so the
    // data input selection survives.
    u32 v = IoRead32(m_SM_CTRL_REG);
    IoWrite32(m_SM_CTRL_REG, v | SM_RESET);
    IoWrite32(m_SM_CTRL_REG, (v & ~(SM_RESET | SM_BUSY | 0xF0u)));
}

u8 NANDHardwareAPI::EngineTimeoutResult(u32 last, const char* who) {
    // A state machine that is still busy says nothing about single DUTs, so all of them are
    // failed. Otherwise the waiting DUTs are put into both halves of the result: flags 0x5 give
    // 0x55.
    if (last & SM_BUSY) {
        ramlog_printf("%s: SM timeout\n", who);
        return 0xFF;
    }
    const u32 duts = (last >> 4) & 0x0F;
    if (duts) {
        ramlog_printf("%s: DUT timeout, mask 0x%X\n", who, (unsigned)duts);
        return (u8)(duts * 0x11);
    }
    ramlog_printf("%s: unexpected failure \n", who);
    return 0xFF;
}

u8 NANDHardwareAPI::SM_ProgData_GetResult() {
    u32 last = 0;
    for (u32 i = 0; i < 1000001; i++) {
        // Both the busy bit and the four DUT flags must drop before the page counts as done, which
        // is why the whole low byte is tested.
        last = IoRead32(m_SM_CTRL_REG) & 0xFF;
        if (last == 0) return 0;
    }
    u8 result = EngineTimeoutResult(last, "ProgData_GetResult");
    // Ends the stuck run, so that the next operation does not find the state machine still busy.
    PulseSMReset();
    return result;
}

u8 NANDHardwareAPI::SM_VerData_GetResult() {
    u32 last = 0;
    bool done = false;
    for (u32 i = 0; i < 100001; i++) {
        last = IoRead32(m_SM_CTRL_REG) & 0xFF;
        if (last == 0) {
            done = true;
            break;
        }
    }
    u32 result;
    if (done) {
        result = IoRead32(m_SM_COMP_Q_REG);
    } else {
        // After a timeout the compare result is read both before and after the reset pulse and
        // ORed in, so mismatches found up to then are reported along with the DUTs that hung.
        result = EngineTimeoutResult(last, "VerData_GetResult");
        result |= IoRead32(m_SM_COMP_Q_REG);
        PulseSMReset();
        result |= IoRead32(m_SM_COMP_Q_REG);
    }
    // Only eight result bits are valid. A larger value is raised as an error, because the cast
    // below would cut it down and could make it look like a pass.
    if (result > 0xFF) {
        ramlog_printf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", (unsigned)result);
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "VerData_GetResult: invalid SM_COMP_Q_REG");
    }
    return (u8)result;
}

// ------------------------------------------------ mass-storage engine

bool NANDHardwareAPI::MsBusy() { return (IoRead32(m_MS_CTRL_REG) & MS_BUSY) != 0; }

void NANDHardwareAPI::SD_MassStorageWaitDone() {
    u32 i = 0;
    while (MsBusy()) {
        // The error report raises and so is what leaves the loop when the engine stays busy.
        if (++i >= 750000) m_FlashProgAPI_p->ErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, nullptr);
    }
    const u32 v = IoRead32(m_MS_CTRL_REG);
    // The three error bits share one class and have no text, so the line number in the report is
    // what tells them apart.
    if (v & 0x800) m_FlashProgAPI_p->ErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, nullptr);
    if (v & 0x1000) m_FlashProgAPI_p->ErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, nullptr);
    if (v & 0x2000) m_FlashProgAPI_p->ErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, nullptr);
}

void NANDHardwareAPI::SD_MassStorageLoad(int sectors) {
    // A load must not be requested while the engine is still working on an earlier one.
    if (MsBusy()) m_FlashProgAPI_p->ErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, nullptr);
    if (sectors < 1 || sectors > 64) ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, "SD_MassStorageLoad: sector count");
    u32 v = IoRead32(m_MS_CTRL_REG) & ~(MS_COUNT_MASK | MS_LOAD);
    // The field holds the count minus one, so 1 to 64 sectors fit into six bits: 16 becomes
    // 0x0F000000 and 64 becomes 0x3F000000.
    IoWrite32(m_MS_CTRL_REG, v | (((u32)(sectors - 1) << 24) & MS_COUNT_MASK) | MS_LOAD);
}

void NANDHardwareAPI::SD_MassStorageLoad(bool select) {
    // Picks the buffer and leaves the sector count as it was. The argument type selects the
    // overload: true comes here, while a plain 1 calls the version that sets the count.
    u32 v = IoRead32(m_MS_CTRL_REG) & ~(MS_BUF | MS_LOAD);
    IoWrite32(m_MS_CTRL_REG, v | (select ? MS_BUF : 0) | MS_LOAD);
}

void NANDHardwareAPI::SD_MassStorageSetNumPages(int sectors) {
    if (sectors < 1 || sectors > 64)
        ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, "SD_MassStorageSetNumPages: sector count");
    // Stores the count for later loads without requesting one.
    u32 v = IoRead32(m_MS_CTRL_REG) & ~(MS_COUNT_MASK | MS_LOAD);
    IoWrite32(m_MS_CTRL_REG, v | (((u32)(sectors - 1) << 24) & MS_COUNT_MASK));
}

void NANDHardwareAPI::TS_MassStorageSetBRAMAddr(u32 a) {
    if (MsBusy()) m_FlashProgAPI_p->ErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "SM_BUSY\n");
    // The register takes twice the given address, so 0x1200 is written as 0x2400.
    IoWrite32(m_MS_BRAM_ADDR_REG, a * 2);
    char text[40];
    // Polls the busy bit a few times to be sure that writing the address did not set the engine
    // going.
    for (int i = 0; i < 10; i++) {
        if (MsBusy()) {
            std::snprintf(text, sizeof text, "SM_BUSY: i=%03d\n", i);
            m_FlashProgAPI_p->ErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, text);
        }
    }
    for (int i = 0; i < 10000; i++) {
        // The low three bits are left out of the read-back, so a must be a multiple of 4: 6 would
        // be written as 12, read back as 8 and raise the error.
        if ((IoRead32(m_MS_BRAM_ADDR_REG) & ~7u) != a * 2) {
            std::snprintf(text, sizeof text, "i=%03d\n", i);
            m_FlashProgAPI_p->ErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, text);
        }
    }
}

void NANDHardwareAPI::TS_MassStorageSetAddrWrapMode(int on) {
    u32 v = IoRead32(m_MS_CTRL_REG) & ~MS_LOAD;
    IoWrite32(m_MS_CTRL_REG, on ? (v | MS_WRAP) : (v & ~MS_WRAP));
}

// Bit 14 is MS_BUF, the bit that SD_MassStorageLoad(bool) sets, so 1 means the buffer chosen with
// true.
int NANDHardwareAPI::TS_MassStorageGetCurrentBRAMBuffer() { return (IoRead32(m_MS_CTRL_REG) >> 14) & 1; }

void NANDHardwareAPI::TS_Reset() {
    // Ends with wrapping off, the switch masks released and a count of 16 sectors.
    TS_MassStorageSetAddrWrapMode(0);
    SM_ResetSwitchMask();
    SD_MassStorageSetNumPages(16);
}

// Prepares a run from any place in the TS page RAM and starts it if op is a program, verify or
// blank check. For other operations the registers are set and nothing starts. The outcome is
// fetched with the GetResult methods.
void NANDHardwareAPI::TS_StartOp(AlgorithmTypes::DEV_OP_E op, u32 units, u32 byteAddr, bool mode, bool setCount,
                                 bool second) {
    if (IoRead32(m_SM_CTRL_REG) & SM_BUSY) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "TS_StartOp: SM is busy!");
    const bool wide = m_BusWidth == 16;
    if (setCount) {
        // The mass-storage engine counts bytes, while the state machine below counts bus units, so
        // a 16-bit bus doubles the number here only.
        IoWrite32(m_MS_BYTE_COUNT_REG, wide ? units * 2 : units);
        IoWrite32(m_MS_BYTE_COUNT2_REG, wide ? units * 2 : units);
    }
    IoWrite32(m_SM_START_ADDR_REG, (units & 0xFFFF) | (second ? SM_SECOND_BUF : 0));
    // The address wraps at the end of the page RAM: 20000 becomes 1568, which a 16-bit bus sees as
    // word 784.
    u32 pos = byteAddr % TS_PAGE_RAM_SIZE;
    IoWrite32(m_TS_PAGE_ADDR_REG, wide ? pos / 2 : pos);
    u32 start = 0;
    if (op == AlgorithmTypes::PROGRAM)
        start = SM_START_PROG;
    else if (op == AlgorithmTypes::VERIFY || op == AlgorithmTypes::BLANKCHECK)
        start = mode ? SM_START_CMP_MODE : SM_START_CMP;
    if (start) IoWrite32(m_SM_CTRL_REG, (IoRead32(m_SM_CTRL_REG) & ~(SM_BUSY | 0xF0u)) | start);
}

void NANDHardwareAPI::TS_CopyBRAMBuffer(u8* destination, u32 n, u32 a, bool setCount) {
    // The RAM is read in whole words, so both the length and the address must be multiples of 4.
    if (n % 4 != 0) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: (nBytes%4)==0");
    if (a % 4 != 0) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: (byte_addr%4)==0");
    if (setCount) {
        IoWrite32(m_MS_BYTE_COUNT_REG, n);
        IoWrite32(m_MS_BYTE_COUNT2_REG, n);
    }
    for (u32 w = 0; w < n / 4; w++) {
        // Wrapping before each read lets a copy run across the end of the RAM: 8 bytes from 18428
        // are the last word and then the first. The size is a multiple of 4, so no word is split.
        a %= TS_PAGE_RAM_SIZE;
        // Stores the word big-endian, the counterpart of the way CopyData2BRAM loads it.
        PutBE32(destination + 4 * w, IoRead32(NAND_TS_PAGE_RAM_ADDR + a));
        a += 4;
    }
}
