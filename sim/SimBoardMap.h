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
constexpr u32 kMode = 0x0002;       // id 5 (16 bit)
constexpr u32 kSktCtrl = 0x0004;    // id 6 (16 bit)
constexpr u32 kWStrobe = 0x0006;    // id 7 (16 bit)
constexpr u32 kOscCtrl = 0x0008;    // id 8 (32 bit)
constexpr u32 kScope = 0x000C;      // fixed: window + 0x0C, bit 7 (16 bit)
constexpr u32 kPinCtrl = 0x0010;    // id 9 (16 bit)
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
constexpr u32 kNandCtrl = 0x0050;   // id 4 (32 bit): address lines A0..A31
// State-machine and pin registers (32 bit each).
constexpr u32 kSmCtrl = 0x0080;
constexpr u32 kSmCount = 0x0084;
constexpr u32 kSmStartAddr = 0x0088;
constexpr u32 kSmCompQ = 0x008C;
constexpr u32 kSmSwitchMask0 = 0x0090;  // 0x90, 0x94, 0x98
constexpr u32 kSmPinRoute = 0x00A0;
constexpr u32 kSmBitErr = 0x00A4;
constexpr u32 kExtPin = 0x00A8;
constexpr u32 kSmBusyWait = 0x00AC;
constexpr u32 kTsPageAddr = 0x00B0;
constexpr u32 kMsBramAddr = 0x0250;
constexpr u32 kRegWindowUsed = 0x0260;  // registers end here

// Buffer RAMs behind the window (window base + offset).
constexpr u32 kBram1 = 0x10000;      // first buffer RAM
constexpr u32 kBram1Size = 0x2000;
constexpr u32 kAddrRam = 0x12000;    // state-machine address RAM (16 words)
constexpr u32 kAddrRamSize = 0x40;
constexpr u32 kBram3 = 0x14000;      // second buffer RAM (revision 4 and up)
constexpr u32 kBram3Size = 0x2000;
constexpr u32 kTsBram = 0x18000;     // streaming page RAM, second view

// The streaming controller's fixed addresses.
constexpr BusAddr kStreamBase = 0xFA800000;
constexpr u32 kStreamSize = 0x30000;
constexpr BusAddr kMsRegs = 0xFA800200;  // mass-storage engine registers
constexpr u32 kMsRegsSize = 0x60;
constexpr u32 kMsCtrl = 0x218, kMsByteCount = 0x228, kMsByteCount2 = 0x240;  // from kStreamBase
constexpr BusAddr kPageRam = 0xFA824000;  // streaming page RAM
constexpr u32 kPageRamSize = 0x4800;

// Processor: CPM timer 1 counter (16 bit) inside the IMMR window.
constexpr u32 kTcn1 = 0x99C;

}  // namespace SimMap
