// Address map of the simulated programmer board. The module never uses these
// constants: it learns every address from the host (HWRegAddrGet, the port
// queries) or from the processor's registers, as on the real board. The
// simulated host, processor and controller agree on them here.
#pragma once

#include "nand_types.h"

namespace SimMap {

// Processor internal registers (IMMR with the low 16 bits cleared).
constexpr BusAddr kImmrBase = 0xFF000000;
constexpr u32 kImmrSize = 0x10000;
constexpr u32 kBR0 = 0x100, kOR0 = 0x104, kBR3 = 0x118, kOR3 = 0x11C;

// The FPGA's 64 KB register window (chip select 3 on board type 1).
constexpr BusAddr kFpgaBase = 0xFA400000;
constexpr u32 kFpgaSize = 0x10000;
// Register offsets in the window.
constexpr u32 kNandCtrl = 0x0000;   // id 4 (16 bit)
constexpr u32 kMode = 0x0002;       // id 5 (16 bit)
constexpr u32 kSktCtrl = 0x0004;    // id 6 (16 bit)
constexpr u32 kWStrobe = 0x0006;    // id 7 (16 bit)
constexpr u32 kOscCtrl = 0x0008;    // id 8 (32 bit)
constexpr u32 kScope = 0x000C;      // fixed: window + 0x0C, bit 7 (16 bit)
constexpr u32 kPinCtrl = 0x0010;    // id 9 (32 bit)
constexpr u32 kFpgaVersion = 0x0014;// id 12 (32 bit)
constexpr u32 kOscFreq = 0x0018;    // id 21 (32 bit)
constexpr u32 kAddrMode = 0x001C;   // id 26 (16 bit)
constexpr u32 kDutWData = 0x0020;   // ids 0..3, 16 bit each, 2 apart
constexpr u32 kDutRData = 0x0030;   // ids 13..16, 16 bit each, 2 apart
constexpr u32 kGangPort = 0x0040;   // all-socket data port (16 bit)
constexpr u32 kSinglePort = 0x0042; // single-socket data port (16 bit)
constexpr u32 kComparePort = 0x0044;
constexpr u32 kCompareMaskPort = 0x0046;
constexpr u32 kAuxPort = 0x0048;
// 0x0100 and up: further controller registers and buffer RAMs, laid out by
// the controller model.

// The streaming controller's fixed addresses.
constexpr BusAddr kStreamBase = 0xFA800000;
constexpr u32 kStreamSize = 0x30000;

}  // namespace SimMap
