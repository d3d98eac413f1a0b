// The programmer-services facade (see LM_Phapi.h).
#include "LM_Phapi.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/bus.h"
#include "platform/cpu.h"
#include "platform/loader.h"
#include "platform/ose.h"

namespace {

// Wraps the host's register service and the controller's memory registers in one global object,
// theLM_Phapi, with free functions beside it for logging, errors and allocation tracking. A host
// arrives through LMRegisterAPI; Initialize then fetches the register addresses, works out the
// board type and runs the queued callbacks. The socket and FPGA methods go through EnsureInit
// first, so without a host they touch no register. The pool, callback list, tracking list and
// clock state are file statics, which RestoreLoadState resets together with the object.
const char kFile[] = "host_link/LM_Phapi.cpp";

// Memory controller registers, offsets from the internal register base.
constexpr u32 kBR0 = 0x100, kOR0 = 0x104, kBR3 = 0x118, kOR3 = 0x11C;
// Compared after masking with kBaseMask, so only the top 12 bits of a base register count:
// 0xFA400801 matches, 0xFA500801 does not.
constexpr u32 kFpgaCsBase = 0xFA400000u;
constexpr u32 kBaseMask = 0xFFF00000u;
constexpr u32 kOrScyShift = 4, kOrScyMask = 0xF0u;

// Aligned object pool: a stack of at most LM_POOL_MAX_ELEMENTS elements.
alignas(LM_POOL_ALIGN) u8 PsHeapBuff[LM_POOL_SIZE];
// Entry n is the start of element n and entry n + 1 its end, which is also the start of the next
// one. The extra slot holds the end of the last possible element.
u8* pPsElements[LM_POOL_MAX_ELEMENTS + 1];
int pPSCurPtrNum = 0;

LM_InitCallback InitializeCallBacks[LM_MAX_INIT_CALLBACKS];
int nNumInitCB = 0;

// Allocation-tracking list.
struct MallocRecord {
    void* p;
    u32 line;
    char file[100];
};
// The array comes from realloc and each record from new, so Clear has to release them in two
// different ways. It leaves an empty list that can be filled again.
struct MallocInfoList {
    MallocRecord** recs = nullptr;
    u16 count = 0;
    u16 capacity = 0;
    void Clear() {
        for (u16 i = 0; i < count; ++i) delete recs[i];
        std::free(recs);
        recs = nullptr;
        count = capacity = 0;
    }
    // The services file's finaliser frees the list.
    ~MallocInfoList() { Clear(); }
};
MallocInfoList MallocInfo;

// ClockMS state.
u32 g_lastClock = 0;
// Milliseconds gathered from past wraps of the 32-bit microsecond clock; ClockMS adds them to the
// current reading.
u32 g_clockWrap = 0;

inline u32 ImmrBase() { return Cpu::ReadSPR(SPR_IMMR) & 0xFFFF0000u; }

// Sets the facade up when needed; false when that is not possible yet
// (no host registered).
bool EnsureInit() {
    // Initialize sets the flag before it runs the callbacks, so a callback that uses the facade
    // does not start the set-up again.
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    return LM_Phapi::m_initialized;
}

// The clear bits go first and the set bits after, so a field is replaced by passing its full mask
// in clear and its new value in set. Bits in neither mask keep their value. The read and the write
// are separate accesses.
void ModifyReg16(BusAddr a, u16 clear, u16 set) { IoWrite16(a, (u16)((IoRead16(a) & ~clear) | set)); }
void ModifyReg32(BusAddr a, u32 clear, u32 set) { IoWrite32(a, (IoRead32(a) & ~clear) | set); }

}  // namespace

// This and the host pointer are statics with constant initialisers, so they already hold their
// values when early static constructors call into the facade.
bool LM_Phapi::m_initialized = false;
FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;

// Built before every other static initialiser (the scheme registrations).
LM_Phapi theLM_Phapi __attribute__((init_priority(101)));

// Constructing any LM_Phapi also empties the shared tracking list, including the temporary that
// RestoreLoadState assigns from.
LM_Phapi::LM_Phapi()
    : m_saved_ws(8),
      m_board_type(0),
      m_skt_ctrl_p(0),
      m_mode_p(0),
      m_osc_ctrl_p(0),
      m_osc_freq_p(0),
      m_addr_mode_p(0),
      m_fpga_ver_p(0),
      m_scope_p(0),
      m_single_skt_port_p(0),
      m_gang_skt_port_p(0),
      m_cmp_port_p(0),
      m_cmp_mask_p(0),
      m_debug_to_evtlog(0),
      m_SocketFailStatus() {
    MallocInfo.Clear();
}

void LM_Phapi::Initialize() {
    FlashProgAPI* host = m_flashapi_p;
    if (!host) return;  // the set-up needs the host's register service
    m_skt_ctrl_p = host->HWRegAddrGet(HWREG_SKT_CTRL);
    m_mode_p = host->HWRegAddrGet(HWREG_MODE);
    m_addr_mode_p = host->HWRegAddrGet(HWREG_ADDR_MODE);
    m_fpga_ver_p = host->HWRegAddrGet(HWREG_FPGA_VERSION);
    // The scope register is not asked from the host: it sits at offset 0x0C of the 64 KB region
    // that holds the socket control register.
    m_scope_p = (m_skt_ctrl_p & 0xFFFF0000u) + 0x0C;
    m_single_skt_port_p = host->SingleDataPortGet();
    m_gang_skt_port_p = host->GangDataPortGet();
    m_cmp_port_p = host->ComparePortGet();
    m_cmp_mask_p = host->CompareMaskPortGet();
    m_osc_ctrl_p = host->HWRegAddrGet(HWREG_OSC_CTRL);
    m_osc_freq_p = host->HWRegAddrGet(HWREG_OSC_FREQ);

    // Board type: which chip select carries the FPGA.
    u32 immr = ImmrBase();
    // Chip select 3 is tried before 0. The wait states found in the matching option register are
    // kept so that SetFPGAAccessWS(-1) can restore them: a low byte of 0x80 gives 8.
    if ((IoRead32(immr + kBR3) & kBaseMask) == kFpgaCsBase) {
        m_board_type = 1;
        m_saved_ws = (IoRead32(immr + kOR3) >> kOrScyShift) & 0xF;
    } else if ((IoRead32(immr + kBR0) & kBaseMask) == kFpgaCsBase) {
        m_board_type = 2;
        m_saved_ws = (IoRead32(immr + kOR0) >> kOrScyShift) & 0xF;
    } else {
        m_board_type = 0;
        ExceptionThrow(ERR_BOARD_TYPE, __LINE__, kFile, "unable to determine Controller Board type");
        return;  // without a host the report returns; stay uninitialised
    }

    u32 v = 0;
    // When the host does not know the feature, the flag stays as it was and fc_printf keeps
    // writing to the RAM log.
    if (host->FeatureValueGet("Debug Messages in Eventlog", &v)) m_debug_to_evtlog = (v != 0);
    SocketFailStatusClear();
    // Must come before the callbacks: they may call facade methods, which would otherwise enter
    // Initialize again through EnsureInit.
    m_initialized = true;
    for (int i = 0; i < nNumInitCB; ++i) {
        ramlog_printf("LM_Phapi: InitializeCallBack_%i\n", i);
        if (InitializeCallBacks[i]) InitializeCallBacks[i]();
    }
}

// A null host is ignored. Once the set-up has succeeded, a further call only replaces the host
// pointer; the register addresses stay those fetched at the set-up.
void LM_Phapi::LMRegisterAPI(FlashProgAPI* host) {
    if (!host) return;
    m_flashapi_p = host;
    if (!m_initialized) Initialize();
}

u16 LM_Phapi::ActiveDUTMaskGet() {
    if (!EnsureInit()) return 0;
    return (u16)((IoRead16(m_skt_ctrl_p) >> 12) & 0xF);
}

u16 LM_Phapi::ActiveSocketMaskGet() {
    u16 m = ActiveDUTMaskGet();
    // Sockets are numbered in the opposite direction to DUTs, so the four bits are mirrored: DUTs
    // 1 and 2 (0x3) become sockets 3 and 4 (0xC).
    return (u16)(((m & 1) << 3) | ((m & 2) << 1) | ((m & 4) >> 1) | ((m & 8) >> 3));
}

bool LM_Phapi::ActiveReadDUTGet(u16& dut) {
    if (!EnsureInit()) {
        dut = 0;
        return false;
    }
    // The field in bits 9..8 counts from 0 while DUT numbers count from 1. The number is delivered
    // in gang mode too; the return value tells whether single-socket mode is on.
    dut = (u16)(((IoRead16(m_skt_ctrl_p) >> 8) & 0x3) + 1);
    return (IoRead16(m_mode_p) & 0x0200) != 0;
}

bool LM_Phapi::ActiveReadSocketGet(u16& socket) {
    u16 dut = 0;
    bool single = ActiveReadDUTGet(dut);
    socket = (u16)(5 - dut);
    return single;
}

// Takes one bit per DUT, 0 to 15, and replaces only the enable bits 15..12. The read-select field
// in bits 9..8 is left alone.
void LM_Phapi::SetGangSktMode(u16 dutMask) {
    if (!EnsureInit()) return;
    if (dutMask >= 16) {
        ExceptionThrow(ERR_BAD_ARGUMENT, __LINE__, kFile, nullptr);
        return;
    }
    ModifyReg16(m_mode_p, 0x0200, 0);
    ModifyReg16(m_skt_ctrl_p, 0xF000, (u16)(dutMask << 12));
}

void LM_Phapi::SetSingleSktMode(u16 n) {
    if (!EnsureInit()) return;
    if (n > 4) {
        ExceptionThrow(ERR_BAD_ARGUMENT, __LINE__, kFile, nullptr);
        return;
    }
    ModifyReg16(m_mode_p, 0, 0x0200);
    u16 set = 0;
    // Selects the DUT for reading and enables it alone: n = 3 gives 0x0200 | 0x4000 = 0x4200. With
    // n = 0 the set value stays 0, so every DUT is disabled.
    if (n >= 1) set = (u16)(((n - 1) << 8) | (1u << (12 + n - 1)));
    ModifyReg16(m_skt_ctrl_p, 0xF300, set);
}

void LM_Phapi::SetFPGAAccessWS(int ws) {
    if (!EnsureInit()) return;
    if (m_board_type == 0) {
        ExceptionThrow(ERR_BOARD_TYPE, __LINE__, kFile, "unknown Controller Board type");
        return;
    }
    u32 value;
    // -1 asks for the wait states that Initialize read from the board; other values must fit the
    // four-bit field.
    if (ws == -1) {
        if (m_saved_ws > 15) {
            ExceptionThrow(ERR_BAD_ARGUMENT, __LINE__, kFile, nullptr);
            return;
        }
        value = m_saved_ws;
    } else {
        if (ws < 0 || ws > 15) {
            ExceptionThrow(ERR_BAD_ARGUMENT, __LINE__, kFile, nullptr);
            return;
        }
        value = (u32)ws;
    }
    BusAddr orReg = ImmrBase() + (m_board_type == 1 ? kOR3 : kOR0);
    ModifyReg32(orReg, kOrScyMask, value << kOrScyShift);
    if (m_board_type == 1 && (IoRead32(orReg) & 0x8000u)) {
        ramlog_printf("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
        ModifyReg32(orReg, 0x8000u, 0);
    }
}

void LM_Phapi::SetNandLegacyMode(bool on) {
    if (!EnsureInit()) return;
    ModifyReg16(m_addr_mode_p, 0x0010, on ? 0x0010 : 0);
}

void LM_Phapi::EnableHWByteSwap(bool on) {
    if (!EnsureInit()) return;
    ModifyReg16(m_skt_ctrl_p, 0x0800, on ? 0x0800 : 0);
}

void LM_Phapi::EnableAddressShift(bool on) {
    if (!EnsureInit()) return;
    bool swapped = (IoRead16(m_skt_ctrl_p) & 0x0800) != 0;
    // The meaning of the shift bit is inverted while byte swap is on: turning the shift on clears
    // the bit without swap and sets it with swap. Call EnableHWByteSwap first, since a later
    // change of swap does not update this bit.
    bool bit = swapped ? on : !on;
    ModifyReg16(m_addr_mode_p, 0x0002, bit ? 0x0002 : 0);
}

void LM_Phapi::Set32BitAddressShift(int mode) {
    if (!EnsureInit()) return;
    // Mode 1 sets 0x0400, mode 0 sets 0x0002 and any other mode clears both. Bit 0x0002 is shared
    // with EnableAddressShift, so the last call decides it.
    u16 set = mode == 1 ? 0x0400 : (mode == 0 ? 0x0002 : 0);
    ModifyReg16(m_addr_mode_p, 0x0402, set);
}

void LM_Phapi::SetGNGWSBit(bool on) {
    if (!EnsureInit()) return;
    ModifyReg16(m_mode_p, 0x0080, on ? 0x0080 : 0);
}

void LM_Phapi::OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E freq) {
    if (!EnsureInit()) return;
    if (on) {
        // Switching on clears the top control bit, sets the frequency and only then sets the mode
        // bit; switching off undoes the two bits in reverse order and leaves the frequency field.
        // Only the low eight bits of freq are used, placed in bits 23..16.
        ModifyReg32(m_osc_ctrl_p, 0x80000000u, 0);
        ModifyReg32(m_osc_freq_p, 0x00FF0000u, (freq & 0xFFu) << 16);
        ModifyReg16(m_mode_p, 0, 0x1000);
    } else {
        ModifyReg16(m_mode_p, 0x1000, 0);
        ModifyReg32(m_osc_ctrl_p, 0, 0x80000000u);
    }
}

void LM_Phapi::ScopePinSet(bool on) {
    if (!EnsureInit()) return;
    ModifyReg16(m_scope_p, 0x0080, on ? 0x0080 : 0);
}

u16 LM_Phapi::FPGAVerGet() {
    if (!EnsureInit()) return 0;
    return (u16)IoRead32(m_fpga_ver_p);
}

// Hands out the pool as a stack, each block starting where the previous one ends. Returns null
// after the error report when the element count or the room is used up, provided the report itself
// returns.
void* LM_Phapi::AlignedBufGet(u32 size) {
    if (pPSCurPtrNum >= LM_POOL_MAX_ELEMENTS) {
        ExceptionThrow(ERR_BUF_POOL, __LINE__, kFile, "too many elements allocated");
        return nullptr;
    }
    // An empty request still takes one aligned unit, so its address differs from that of the next
    // block.
    if (size == 0) size = 1;
    u8* poolEnd = PsHeapBuff + LM_POOL_SIZE;
    u8* start = pPSCurPtrNum == 0 ? PsHeapBuff : pPsElements[pPSCurPtrNum];
    // Compare against the room left, so that no size can wrap the bound.
    u32 remaining = (u32)(poolEnd - start);
    if (size > remaining) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "unable to alloc %d bytes", (int)size);
        ExceptionThrow(ERR_BUF_POOL, __LINE__, kFile, msg);
        return nullptr;
    }
    // start and the pool end are aligned, so the rounded end stays inside.
    u32 rounded = (size + LM_POOL_ALIGN - 1) / LM_POOL_ALIGN * LM_POOL_ALIGN;
    // The first test catches a rounding sum that wrapped, the second one that passed the end; both
    // fall back to the whole remaining room, which was already found large enough.
    if (rounded < size || rounded > remaining) rounded = remaining;
    pPsElements[pPSCurPtrNum] = start;
    pPsElements[pPSCurPtrNum + 1] = start + rounded;
    ++pPSCurPtrNum;
    return start;
}

// The pointer is ignored and the newest block is dropped, so blocks must be released in reverse
// order of allocation, once each. Calls on an empty pool do nothing.
void LM_Phapi::AlignedBufFree(void*) {
    if (pPSCurPtrNum > 0) --pPSCurPtrNum;
}

int LM_Phapi::AlignedBufCount() const { return pPSCurPtrNum; }

// This can return to its caller, without a host or when the host's report returns, which is why
// callers in this class leave explicitly after it. ExcErrorMsg is the variant that never returns.
void LM_Phapi::ExceptionThrow(u32 errClass, u16 line, const char* file, const char* msg) {
    if (m_flashapi_p) {
        m_flashapi_p->ErrorReport(errClass, line, file, msg);
        return;
    }
    if (msg)
        ramlog_printf("Error at %s line %d: %s\n", file ? file : "", (int)line, msg);
    else
        ramlog_printf("Error at %s line %d\n", file ? file : "", (int)line);
}

void LM_Phapi::SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u64 address) {
    // Bit d stands for DUT d + 1 and fills record d. A later failure of the same DUT overwrites
    // the earlier one.
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (dutMask & (1u << d)) {
            m_SocketFailStatus[d].op = op;
            m_SocketFailStatus[d].address = address;
        }
    }
}

// The index counts from 0. If it is out of range and the report returns, op and address keep the
// caller's values.
void LM_Phapi::SocketFailStatusGet(int dut, AlgorithmTypes::DEV_OP_E& op, u64& address) {
    if (dut < 0) {
        ExceptionThrow(ERR_ASSERT, __LINE__, kFile, "assert failed: nDUT>=0");
        return;
    }
    if (dut > MAX_SOCKET_NUM - 1) {
        ExceptionThrow(ERR_ASSERT, __LINE__, kFile, "assert failed: nDUT<MAX_SOCKET_NUM");
        return;
    }
    op = m_SocketFailStatus[dut].op;
    address = m_SocketFailStatus[dut].address;
}

void LM_Phapi::SocketFailStatusClear() {
    for (auto& r : m_SocketFailStatus) {
        r.op = AlgorithmTypes::NO_OP;
        r.address = 0;
    }
}

// Callbacks run in the order added, at the end of a successful Initialize, so they have to be
// registered before the host is. One added after that loop has finished is stored but not run by
// it.
void LM_Phapi::InitCallbackSet(LM_InitCallback cb) {
    if (nNumInitCB >= LM_MAX_INIT_CALLBACKS) {
        ramlog_printf("LM_Phapi::InitCallbackSet: Max exceeded\n");
        return;
    }
    InitializeCallBacks[nNumInitCB++] = cb;
}

u32 LM_Phapi::ClockMS() {
    u32 now = PlatformClockUs();
    // A reading below the last one means the counter wrapped; 2^32 microseconds are 4294967 whole
    // milliseconds. Going from 4294967000 to 500 thus returns 0 + 4294967 rather than dropping to
    // 0. Call it at least once per wrap, about every 71 minutes, or a wrap goes unnoticed.
    if (now < g_lastClock) g_clockWrap += 4294967u;
    g_lastClock = now;
    return now / 1000 + g_clockWrap;
}

const LmLoadState LM_Phapi::s_loadState(&LM_Phapi::RestoreLoadState);

// Puts the object and the file's statics back to their state at load. Pool blocks handed out
// before may be given out again, and the callbacks and the host have to be registered anew.
void LM_Phapi::RestoreLoadState() {
    theLM_Phapi = LM_Phapi();
    m_initialized = false;
    m_flashapi_p = nullptr;
    pPSCurPtrNum = 0;
    std::memset(pPsElements, 0, sizeof pPsElements);
    for (auto& cb : InitializeCallBacks) cb = nullptr;
    nNumInitCB = 0;
    MallocInfo.Clear();
    g_lastClock = 0;
    g_clockWrap = 0;
}

// ---- free functions ----

void ExcErrorMsg(u32 errClass, u16 line, const char* file, const char* msg) {
    EnsureInit();
    LM_Phapi::ExceptionThrow(errClass, line, file, msg);
    // No host to raise the report (or a host whose report returned): the
    // caller must still not go on.
    char text[300];
    std::snprintf(text, sizeof text, "Error at %s line %d: %s", file ? file : "", (int)line, msg ? msg : "");
    // The exception copies the text, so the local buffer may go out of scope. Long messages are
    // cut to 299 characters.
    throw std::runtime_error(text);
}

u16 ActiveDUTMaskGet() { return theLM_Phapi.ActiveDUTMaskGet(); }
u16 ActiveSocketMaskGet() { return theLM_Phapi.ActiveSocketMaskGet(); }
void ScopePinSet(bool on) { theLM_Phapi.ScopePinSet(on); }

BusAddr SingleSktBaseAddrGet() {
    EnsureInit();
    return theLM_Phapi.SingleSktBaseAddrGet();
}

BusAddr GangSktBaseAddrGet() {
    EnsureInit();
    return theLM_Phapi.GangSktBaseAddrGet();
}

int SysEvtChk() {
    EnsureInit();
    return LM_Phapi::m_flashapi_p ? LM_Phapi::m_flashapi_p->SysEventPoll() : 0;
}

namespace {
void PostLine(const char* seg) {
    size_t len = std::strlen(seg);
    char piece[86];
    // Splits a line into pieces of at most 85 characters plus the terminator: 200 characters go
    // out as 85, 85 and 30.
    for (size_t at = 0; at < len; at += 85) {
        size_t n = len - at < 85 ? len - at : 85;
        std::memcpy(piece, seg + at, n);
        piece[n] = 0;
        if (LM_Phapi::m_flashapi_p)
            LM_Phapi::m_flashapi_p->EvtLogPost(piece);
        else
            ramlog_printf("%s\n", piece);
    }
}
}  // namespace

void Post2EvtLog(const char* text) {
    if (!text) return;
    EnsureInit();
    size_t len = std::strlen(text);
    // The splitting below writes zeros over the line breaks, so it works on a private copy of the
    // caller's text.
    char* copy = static_cast<char*>(std::malloc(len + 1));
    if (!copy) return;
    std::memcpy(copy, text, len + 1);
    char* seg = copy;
    char* end = copy + len;
    while (seg) {
        char* brk = std::strchr(seg, '\n');
        if (!brk) brk = std::strchr(seg, '\r');
        char* next = nullptr;
        if (brk) {
            // A whole run of break characters is zeroed at once, so blank lines vanish: "a\n\nb"
            // posts "a" and "b". A run that reaches the end leaves next null and ends the loop.
            char* q = brk;
            while (q < end && (*q == '\n' || *q == '\r')) *q++ = 0;
            next = q < end ? q : nullptr;
        }
        if (*seg) PostLine(seg);
        seg = next;
    }
    std::free(copy);
}

int fc_printf(const char* fmt, ...) {
    char buf[1000];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // Tests the flag without trying the set-up, so output printed before a host is registered goes
    // to the RAM log.
    if (LM_Phapi::m_initialized && theLM_Phapi.m_debug_to_evtlog)
        Post2EvtLog(buf);
    else
        ramlog_puts(buf);
    // Counts the characters kept in the buffer, at most 999, not the full length that vsnprintf
    // would report.
    return (int)std::strlen(buf);
}

void AddMallocInfo(void* p, int line, const char* file) {
    if (MallocInfo.count == MallocInfo.capacity) {
        if (MallocInfo.capacity == 0xFFFF) {
            ramlog_printf("AddMallocInfo: tracking list full\n");
            return;
        }
        // Capacity doubles from 16 up to 32768; the next step would be 65536, which does not fit
        // the u16 field, so it is capped at 65535.
        u32 cap = MallocInfo.capacity ? MallocInfo.capacity * 2u : 16u;
        if (cap > 0xFFFF) cap = 0xFFFF;
        void* grown = std::realloc(MallocInfo.recs, cap * sizeof(MallocRecord*));
        // A failed realloc leaves the old array valid, so the list stays intact and only this
        // entry is lost.
        if (!grown) return;
        MallocInfo.recs = static_cast<MallocRecord**>(grown);
        MallocInfo.capacity = (u16)cap;
    }
    MallocRecord* r = new MallocRecord;
    r->p = p;
    r->line = (u32)line;
    // At most 99 characters of the name, always terminated.
    std::strncpy(r->file, file ? file : "", sizeof r->file - 1);
    r->file[sizeof r->file - 1] = 0;
    MallocInfo.recs[MallocInfo.count++] = r;
}

void RemoveMallocInfo(void* p) {
    for (u16 i = 0; i < MallocInfo.count; ++i) {
        if (MallocInfo.recs[i]->p == p) {
            delete MallocInfo.recs[i];
            // Closes the gap so that the records stay in the order of allocation. Only the first
            // record with this pointer goes; an unknown pointer changes nothing.
            for (u16 j = i; j + 1 < MallocInfo.count; ++j) MallocInfo.recs[j] = MallocInfo.recs[j + 1];
            --MallocInfo.count;
            return;
        }
    }
}

void DumpMallocInfo() {
    ramlog_printf("DumpMallocInfo:\n");
    for (u16 i = 0; i < MallocInfo.count; ++i) {
        const MallocRecord* r = MallocInfo.recs[i];
        ramlog_printf("MALLOC: p=0x%lX, %s line %d\n", (unsigned long)(uintptr_t)r->p, r->file, (int)r->line);
    }
}
