// Device definition HYN_H9TH4GH-MPRR_FBGA240: an x16 NAND part, manufacturer
// ID 0xAD, device ID 0xBC; 4096 blocks of 64 pages of 1024 + 32 words, five
// address cycles, at most 80 listed bad blocks; 240-ball package.
//
// Everything here is static data (constant-initialised, so no start-up code
// runs for it); AlgoCreate builds the standard NAND algorithm from it.
#include "devices/AlgoCreate.h"
#include "stdnand/StdNand.h"

namespace {

constexpr u32 kBlocks = 4096;
constexpr u32 kPages = 64;
constexpr u32 kPageWords = 1024 + 32;
constexpr u32 kBlockWords = kPages * kPageWords;  // 0x10800

struct SectorTable {
    DEVSECTORS s[kBlocks];
};
constexpr SectorTable MakeSectors() {
    SectorTable t{};
    for (u32 i = 0; i < kBlocks; i++) {
        t.s[i].StartAddr = i * kBlockWords;
        t.s[i].EndAddr = (i + 1) * kBlockWords - 1;
    }
    return t;
}

struct PinTable {
    DEVPINS p[240];
};
// Data balls D0-D7 (0x20-0x27) and D8-D15 (0x60-0x67), the control balls
// (OE, ALE, WP, WE, CLE, CE), four supply and four ground balls; the other
// 210 balls are not connected.
constexpr PinTable MakePins() {
    PinTable t{};
    u32 n = 0;
    for (u32 i = 0; i < 8; i++) t.p[n++] = {0x20 + i, PIN_TYPE_DATA};
    for (u32 i = 0; i < 8; i++) t.p[n++] = {0x60 + i, PIN_TYPE_DATA};
    const u32 ctrl[6] = {0xBB, 0xBC, 0x0C, 0x0A, 0xBD, 0x08};
    for (u32 c : ctrl) t.p[n++] = {c, PIN_TYPE_CONTROL};
    for (u32 i = 0; i < 4; i++) t.p[n++] = {1, PIN_TYPE_SUPPLY};
    for (u32 i = 0; i < 4; i++) t.p[n++] = {3, PIN_TYPE_GROUND};
    while (n < 240) t.p[n++] = {0x1F, PIN_TYPE_UNCONNECTED};
    return t;
}

DEVPARMS _parms = {
    1,           // HostWord00
    2461,        // DeviceCode
    0x6400,      // HostHalf08
    0xAD,        // IdWord1
    0xBC,        // IdWord2
    16,          // DataWidth
    0,           // padding
    0x10800000,  // DevSizeWords
    kBlocks,     // NumSectors
    240,         // NumPins
    185,         // Supply1Level
    800,         // Supply2Level
    170,         // Supply3Level
    0,           // HostWord20
    30000,       // EraseBusyPolls
    750,         // ProgBusyPolls
    3,           // HostWord2C
    0x8000,      // BBMarkPos: mark at spare word 0
    1,           // PageBusFlags: the read takes the second read command
    0,           // TimingFlags
    0,           // DieModeFlags
    {0, 0, 0, 0, 0},
};

PinTable _pinTable = MakePins();
SectorTable _sectTable = MakeSectors();

StdNandParamsPins alg_params = {
    kBlocks,  // DevBlocks
    kBlocks,  // ImageBlocks
    kPages,   // PagesPerBlock
    80,       // BlkBadMax
    1024,     // MainWords
    32,       // SpareWords
    3,        // AleStyle: two column and three row bytes
    30,       // ReadTimeout
    500,      // ResetTimeout
    10,       // PinWE
    0xBB,     // PinOE
    0xBC,     // PinALE
    0xBD,     // PinCLE
    8,        // PinCE
    0,        // PinSE
    nullptr,  // DefaultBBScheme: the option "Bad block handling type"
    0,        // BlockOffset
    0, 0, 0, 0,  // WaitStates in the second byte
};

}  // namespace

BrennAlgorithm* AlgoCreate() {
    StdNand* alg = StdNand::CreateObj(&_parms, _pinTable.p, _sectTable.s, &alg_params, 0, 0, 0, 0, 0, false);
    if (!alg) return nullptr;
    return static_cast<BrennAlgorithm*>(static_cast<FlashAlg*>(alg));
}

namespace HYN_H9TH4GH_MPRR_FBGA240 {
DEVPARMS* Parms() { return &_parms; }
StdNandParamsPins* Params() { return &alg_params; }
DEVPINS* Pins() { return _pinTable.p; }
DEVSECTORS* Sectors() { return _sectTable.s; }
}  // namespace HYN_H9TH4GH_MPRR_FBGA240
