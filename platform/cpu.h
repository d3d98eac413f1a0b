// The processor as the module sees it: special-purpose registers (IMMR,
// processor version) and the machine-state register's external-interrupt
// bit. The memory controller's chip-select registers and the CPM timer are
// memory-mapped and reached through the bus layer (bus.h).
//
// The values come from a CpuCore. Without one installed, a built-in core
// answers with the board's defaults; the simulator installs its own core so
// that tests can set every register.
#pragma once

#include <cstdint>

#include "nand_types.h"

// Special-purpose register numbers.
enum CPU_SPR_E : int {
    SPR_PVR = 287,   // processor version register
    SPR_IMMR = 638,  // internal memory map register
};

// Machine-state register: external interrupt enable.
constexpr u32 MSR_EE = 0x8000;

class CpuCore {
public:
    virtual ~CpuCore() = default;
    virtual u32 SprRead(int spr) = 0;
    virtual void SprWrite(int spr, u32 value) = 0;
    virtual u32 MsrRead() = 0;
    virtual void MsrWrite(u32 value) = 0;
    // Writes the data-cache line holding addr back to memory and drops it
    // (nothing to do on a machine whose caches stay coherent).
    virtual void DataCacheLineFlush(uintptr_t addr) { (void)addr; }
};

namespace Cpu {
// Install a core (null: back to the built-in defaults). Returns the old one.
CpuCore* SetCore(CpuCore* core);

u32 ReadSPR(int spr);
void WriteSPR(int spr, u32 value);
u32 ReadMSR();
void WriteMSR(u32 value);

void DataCacheLineFlush(uintptr_t addr);

// External interrupts: true when enabled (MSR EE set).
bool ExtIntEnabled();
void SetExtInt(bool enable);
// Masks external interrupts and returns the previous machine state for
// ExtIntRestore.
u32 ExtIntDisable();
void ExtIntRestore(u32 savedMsr);
}  // namespace Cpu
