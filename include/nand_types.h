// Fixed-width types, error classes and shared enumerations of the device
// algorithm. The target is a 32-bit big-endian processor; nothing here may
// depend on the host machine's word size or byte order.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t s8;
typedef int16_t s16;
typedef int32_t s32;
typedef int64_t s64;

// A bus address on the programmer board (registers, ports, page RAM). It is
// never dereferenced: every access goes through platform/bus.h.
typedef u32 BusAddr;

// Error classes handed to the host's error report.
enum ERR_CLASS_E : u32 {
    ERR_BUF_POOL = 31,
    ERR_ASSERT = 32,
    ERR_NOT_SUPPORTED = 33,
    ERR_BOARD_TYPE = 37,
    ERR_BAD_ARGUMENT = 39,
    ERR_OUT_OF_RANGE = 40,
    ERR_USER_DATA_SIZE = 41,
    ERR_CHECK_DATABASE = 545,
    ERR_ALGO_UNSUPPORTED = 552,
    ERR_ALGO_FAIL = 553,
    ERR_TS_SEEK = 689,
};

enum { MAX_SOCKET_NUM = 4 };

namespace AlgorithmTypes {

// Operation named in a socket failure report.
enum DEV_OP_E : u32 {
    IDCHECK = 0,
    BLANKCHECK = 1,
    ERASE = 2,
    PROGRAM = 3,
    VERIFY = 5,
    READ = 6,
    BADBLOCK = 7,
    NO_OP = 23,
};

enum ALGO_TYPE_E : u32 {
    ALGO_TYPE_BASE = 1,
    ALGO_TYPE_FLASH = 2,
    ALGO_TYPE_FLASH64 = 5,
};

enum ALG_SUPPORT_QUERY_E : u32 {
    ALG_SUPPORT_BASIC = 0,
    ALG_SUPPORT_TIDE_STREAM = 2,
};

// Oscillator frequency code (bits 16-23 of the frequency register).
typedef u32 OSC_FREQ_E;

}  // namespace AlgorithmTypes

// Result codes of device operations.
enum ALG_RESULT_E : int {
    ALG_RES_OK = 0,
    ALG_RES_ABORTED = 1,
    ALG_RES_FAILED = 2,
    ALG_RES_BLANKCHECK_FAIL = 3,
    ALG_RES_PROGRAM_FAIL = 6,
    ALG_RES_ERASE_FAIL = 10,
    ALG_RES_VERIFY_FAIL = 11,
    ALG_RES_READ_FAIL = 12,
};

enum PROG_API_TYPE_E : u32 {
    API_TYPE_PROGAPI = 1,
    API_TYPE_FLASHPROGAPI = 2,
};

// Pin numbers as the host names them; levels low and high.
typedef u32 PIN_NAME_E;
enum PIN_LEVEL_E : u32 { PIN_LOW = 0, PIN_HIGH = 1 };

// Host settings (HostFlagGet selectors).
enum HOST_FLAG_E : int { HOST_FLAG_BYTE_SWAP = 8 };

// Socket states (SocketStateSet / SocketStateGet).
enum SKT_STATE_E : int { SKT_STATE_ACTIVE = 1, SKT_STATE_PARKED = 4 };

// The host's current operation (CurrentOpGet), where a scheme asks for it.
enum HOST_OP_E : int { HOST_OP_PROGRAM = 3 };

// Host block selection lists.
enum BLK_LIST_E : int { BLK_LIST_ERASE = 0, BLK_LIST_PROGRAM = 1 };

// Register ids of the host's HWRegAddrGet.
enum HWREG_ID_E : int {
    HWREG_DUT1_WDATA = 0,  // 0..3: DUT 1..4 write data
    HWREG_NAND_CTRL = 4,   // its address with the low 16 bits cleared is the FPGA base
    HWREG_MODE = 5,
    HWREG_SKT_CTRL = 6,
    HWREG_WSTROBE = 7,
    HWREG_OSC_CTRL = 8,
    HWREG_PIN_CTRL = 9,
    HWREG_FPGA_VERSION = 12,
    HWREG_DUT1_RDATA = 13,  // 13..16: DUT 1..4 read data
    HWREG_OSC_FREQ = 21,
    HWREG_ADDR_MODE = 26,
};

// Big- and little-endian field helpers: every on-flash or on-board multi-byte
// field is read and written through these, never by casting a buffer.
inline u16 GetBE16(const u8* p) { return (u16)((p[0] << 8) | p[1]); }
inline u32 GetBE32(const u8* p) {
    return ((u32)p[0] << 24) | ((u32)p[1] << 16) | ((u32)p[2] << 8) | p[3];
}
inline void PutBE16(u8* p, u16 v) { p[0] = (u8)(v >> 8); p[1] = (u8)v; }
inline void PutBE32(u8* p, u32 v) {
    p[0] = (u8)(v >> 24); p[1] = (u8)(v >> 16); p[2] = (u8)(v >> 8); p[3] = (u8)v;
}
inline u16 GetLE16(const u8* p) { return (u16)(p[0] | (p[1] << 8)); }
inline u32 GetLE32(const u8* p) {
    return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24);
}
inline void PutLE16(u8* p, u16 v) { p[0] = (u8)v; p[1] = (u8)(v >> 8); }
inline void PutLE32(u8* p, u32 v) {
    p[0] = (u8)v; p[1] = (u8)(v >> 8); p[2] = (u8)(v >> 16); p[3] = (u8)(v >> 24);
}
