// The one I/O layer through which the module reaches the board: FPGA
// registers, data and compare ports, page RAM and the processor's memory-
// mapped internal registers. Module code never dereferences a bus address;
// it calls IoRead*/IoWrite*. Each address is dispatched to the simulated
// device that owns it; an access nobody owns is a fault (see BusFaultHandler).
//
// Multi-byte accesses are big-endian as on the target: for a RAM region,
// IoRead16(a) is (mem[a] << 8) | mem[a + 1] on every build.
#pragma once

#include "nand_types.h"

class BusDevice {
public:
    virtual ~BusDevice() = default;
    // width is 1, 2 or 4 bytes; addr is the full bus address.
    virtual u32 BusRead(BusAddr addr, int width) = 0;
    virtual void BusWrite(BusAddr addr, int width, u32 value) = 0;
    // Block transfers through 16-bit ports (see IoWriteBlock16 and the
    // others below). The defaults make the accesses one by one; a device
    // that serves a block at once accounts for every access it stands for
    // with Bus::Charge, at the point where it would have been made, so that
    // the clock and the counters see the same accesses.
    virtual void BusWriteBlock16(BusAddr port, const u8* src, u32 n, bool wide);
    virtual void BusReadBlock16(BusAddr port, u8* dst, u32 n, bool wide);
    virtual u32 BusCompareBlock16(BusAddr comparePort, BusAddr dataPort, const u8* src, u32 n, bool wide,
                                  u16& mismatch);
};

// Called for an access to an address that no device owns. The default
// handler prints the access and aborts, so a stray access fails the test.
typedef void (*BusFaultHandler)(BusAddr addr, int width, bool write, u32 value);

namespace Bus {
// Attach a device to [base, base + size).
void Map(BusAddr base, u32 size, BusDevice* dev);
// Attach plain memory (fast path: no virtual call per access).
void MapRam(BusAddr base, u32 size, u8* mem);
// Detach everything attached for this device or this memory.
void Unmap(BusDevice* dev);
void UnmapRam(u8* mem);
// Detach all regions and zero the counters.
void Reset();
BusFaultHandler SetFaultHandler(BusFaultHandler h);
// Number of accesses since the last Reset or ResetCounters.
u64 AccessCount();
void ResetCounters();
// Counts n accesses that a device served as part of a block.
void Charge(u64 n);
}  // namespace Bus

u8 IoRead8(BusAddr addr);
u16 IoRead16(BusAddr addr);
u32 IoRead32(BusAddr addr);
void IoWrite8(BusAddr addr, u8 value);
void IoWrite16(BusAddr addr, u16 value);
void IoWrite32(BusAddr addr, u32 value);

// Block transfers: the same accesses in the same order as the loops of
// single 16-bit accesses they stand for, one call per page. A unit in a
// buffer is a 16-bit value high byte first when wide, else one byte
// (written zero-extended, read back as the low byte).
//
// n writes of the buffer's units to one port.
void IoWriteBlock16(BusAddr port, const u8* src, u32 n, bool wide);
// n reads of one port into the buffer.
void IoReadBlock16(BusAddr port, u8* dst, u32 n, bool wide);
// Unit by unit, a write of the unit to comparePort and a read of dataPort,
// up to and including the first read that is not zero. Returns the units
// done, with that read in mismatch (0 when all n read zero).
u32 IoCompareBlock16(BusAddr comparePort, BusAddr dataPort, const u8* src, u32 n, bool wide, u16& mismatch);
