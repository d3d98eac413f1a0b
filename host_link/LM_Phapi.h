// The programmer-services facade: the module's one gateway to the FPGA's
// socket, mode, address-mode, version and oscillator registers, the board's
// chip-select set-up, the active DUT mask, the aligned object pool, per-socket
// failure records, the event log and the error report.
#pragma once

#include <initializer_list>

#include "FlashProgAPI.h"
#include "nand_types.h"

// Size and rounding of the aligned object pool. On the 32-bit target the
// pool is 14336 bytes rounded to 4; a 64-bit build needs the platform's
// maximal alignment and more room for the same objects (pointers and
// vtable pointers double in size), so it gets 64 KB.
#if UINTPTR_MAX == 0xFFFFFFFFu
constexpr u32 LM_POOL_ALIGN = 4;
constexpr u32 LM_POOL_SIZE = 14336;
#else
constexpr u32 LM_POOL_ALIGN = alignof(std::max_align_t);
constexpr u32 LM_POOL_SIZE = 65536;
#endif
constexpr int LM_POOL_MAX_ELEMENTS = 13;
constexpr int LM_MAX_INIT_CALLBACKS = 10;

static_assert(LM_POOL_SIZE % LM_POOL_ALIGN == 0, "pool size is a whole number of alignment units");

// Size of a pool element holding an object of size n.
constexpr u32 LmPoolRound(size_t n) {
    return (u32)(((n ? n : 1) + LM_POOL_ALIGN - 1) / LM_POOL_ALIGN * LM_POOL_ALIGN);
}
// Compile-time fit check for the objects that live in the pool together,
// e.g. static_assert(LmPoolFits({sizeof(Alg), sizeof(Driver), sizeof(Scheme)})).
constexpr bool LmPoolFits(std::initializer_list<size_t> sizes) {
    size_t total = 0;
    for (size_t n : sizes) total += LmPoolRound(n);
    return total <= LM_POOL_SIZE && sizes.size() <= 13;
}

typedef void (*LM_InitCallback)();

struct LmLoadState;

class LM_Phapi {
public:
    LM_Phapi();

    static bool m_initialized;
    static FlashProgAPI* m_flashapi_p;

    void Initialize();
    void LMRegisterAPI(FlashProgAPI* host);

    u16 ActiveDUTMaskGet();
    u16 ActiveSocketMaskGet();
    bool ActiveReadDUTGet(u16& dut);
    bool ActiveReadSocketGet(u16& socket);
    void SetGangSktMode(u16 dutMask);
    void SetSingleSktMode(u16 n);
    void SetFPGAAccessWS(int ws);
    void SetNandLegacyMode(bool on);
    void EnableHWByteSwap(bool on);
    void EnableAddressShift(bool on);
    void Set32BitAddressShift(int mode);
    void SetGNGWSBit(bool on);
    void OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E freq);
    void ScopePinSet(bool on);
    u16 FPGAVerGet();
    BusAddr SingleSktBaseAddrGet() const { return m_single_skt_port_p; }
    BusAddr GangSktBaseAddrGet() const { return m_gang_skt_port_p; }

    void* AlignedBufGet(u32 size);
    void AlignedBufFree(void* p);
    // Number of pool elements outstanding.
    int AlignedBufCount() const;

    static void ExceptionThrow(u32 errClass, u16 line, const char* file, const char* msg);

    void SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u64 address);
    void SocketFailStatusGet(int dut, AlgorithmTypes::DEV_OP_E& op, u64& address);
    void SocketFailStatusClear();

    void InitCallbackSet(LM_InitCallback cb);
    u32 ClockMS();

    u32 m_saved_ws;
    u32 m_board_type;
    BusAddr m_skt_ctrl_p;
    BusAddr m_mode_p;
    BusAddr m_osc_ctrl_p;
    BusAddr m_osc_freq_p;
    BusAddr m_addr_mode_p;
    BusAddr m_fpga_ver_p;
    BusAddr m_scope_p;
    BusAddr m_single_skt_port_p;
    BusAddr m_gang_skt_port_p;
    BusAddr m_cmp_port_p;
    BusAddr m_cmp_mask_p;
    u8 m_debug_to_evtlog;
    struct {
        AlgorithmTypes::DEV_OP_E op;
        u64 address;
    } m_SocketFailStatus[MAX_SOCKET_NUM];

private:
    // The facade as a load leaves it (no host, not initialised, pool empty,
    // no callbacks, no tracking records, clock state cleared), restored by
    // the loader (platform/loader.h).
    static void RestoreLoadState();
    static const LmLoadState s_loadState;
};

extern LM_Phapi theLM_Phapi;

// Free functions; each sets the facade up first when needed.
[[noreturn]] void ExcErrorMsg(u32 errClass, u16 line, const char* file, const char* msg);
u16 ActiveDUTMaskGet();
u16 ActiveSocketMaskGet();
void ScopePinSet(bool on);
BusAddr SingleSktBaseAddrGet();
BusAddr GangSktBaseAddrGet();
int SysEvtChk();
void Post2EvtLog(const char* text);
int fc_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void AddMallocInfo(void* p, int line, const char* file);
void RemoveMallocInfo(void* p);
void DumpMallocInfo();
