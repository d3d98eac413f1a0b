/*
 * Routes the module's bus accesses to whatever is mapped at the address. A single access is
 * counted, looked up in one table of regions, then passed to the region's device or served
 * big-endian from its memory; an address in no region goes to the fault handler. Block calls look
 * up the port's device once and hand it the whole transfer, or fall back to single accesses. The
 * table, the last hit and the counter are shared by all these calls, so regions have to be mapped
 * before the module touches them.
 */
#include "bus.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Region {
    BusAddr base;
    u32 size;
    BusDevice* dev;  // null for a RAM region
    u8* mem;
};

std::vector<Region> g_regions;
// Points into the storage of g_regions, so each function that grows or shrinks the table sets it
// back to null: push_back may move the elements and erase shifts them.
const Region* g_last = nullptr;
u64 g_accesses = 0;

void DefaultFault(BusAddr addr, int width, bool write, u32 value) {
    std::fprintf(stderr, "bus fault: %s of %d bytes at 0x%08X (value 0x%X) owned by nobody\n",
                 write ? "write" : "read", width, (unsigned)addr, (unsigned)value);
    std::abort();
}

BusFaultHandler g_fault = DefaultFault;

inline const Region* Find(BusAddr addr, int width) {
    const Region* r = g_last;
    // An address below the base wraps to a huge offset and fails the first test. The second keeps
    // the whole access inside: with size 0x10, a 4-byte access at offset 0xE has 2 bytes left and
    // does not match.
    if (r && addr - r->base < r->size && r->size - (addr - r->base) >= (u32)width) return r;
    for (const Region& c : g_regions) {
        if (addr - c.base < c.size && c.size - (addr - c.base) >= (u32)width) {
            g_last = &c;
            return &c;
        }
    }
    return nullptr;
}

u32 Read(BusAddr addr, int width) {
    ++g_accesses;
    const Region* r = Find(addr, width);
    if (!r) {
        g_fault(addr, width, false, 0);
        // Reached when the installed handler returns; the read then yields all ones, while a write
        // is dropped.
        return 0xFFFFFFFFu;
    }
    if (r->dev) return r->dev->BusRead(addr, width);
    const u8* p = r->mem + (addr - r->base);
    switch (width) {
        case 1: return p[0];
        case 2: return GetBE16(p);
        default: return GetBE32(p);
    }
}

void Write(BusAddr addr, int width, u32 value) {
    ++g_accesses;
    const Region* r = Find(addr, width);
    if (!r) {
        g_fault(addr, width, true, value);
        return;
    }
    if (r->dev) {
        r->dev->BusWrite(addr, width, value);
        return;
    }
    u8* p = r->mem + (addr - r->base);
    switch (width) {
        case 1: p[0] = (u8)value; break;
        case 2: PutBE16(p, (u16)value); break;
        default: PutBE32(p, value); break;
    }
}

inline u16 UnitAt(const u8* p, u32 i, bool wide) { return wide ? GetBE16(p + 2 * i) : p[i]; }

inline void PutUnit(u8* p, u32 i, bool wide, u16 v) {
    if (wide)
        PutBE16(p + 2 * i, v);
    else
        p[i] = (u8)v;
}

// The device that owns a 16-bit port, or null (plain memory or nobody).
inline BusDevice* PortDevice(BusAddr port) {
    // Counts nothing and raises no fault, so for an unowned port the fallback loop does both per
    // unit.
    const Region* r = Find(port, 2);
    return r ? r->dev : nullptr;
}

}  // namespace

void BusDevice::BusWriteBlock16(BusAddr port, const u8* src, u32 n, bool wide) {
    for (u32 i = 0; i < n; ++i) {
        // BusWrite is called directly, past Write(), so the access is counted here.
        ++g_accesses;
        BusWrite(port, 2, UnitAt(src, i, wide));
    }
}

void BusDevice::BusReadBlock16(BusAddr port, u8* dst, u32 n, bool wide) {
    for (u32 i = 0; i < n; ++i) {
        ++g_accesses;
        PutUnit(dst, i, wide, (u16)BusRead(port, 2));
    }
}

u32 BusDevice::BusCompareBlock16(BusAddr comparePort, BusAddr dataPort, const u8* src, u32 n, bool wide,
                                 u16& mismatch) {
    for (u32 i = 0; i < n; ++i) {
        ++g_accesses;
        BusWrite(comparePort, 2, UnitAt(src, i, wide));
        ++g_accesses;
        mismatch = (u16)BusRead(dataPort, 2);
        // The count includes the unit that failed: a mismatch at i = 2 returns 3.
        if (mismatch) return i + 1;
    }
    mismatch = 0;
    return n;
}

namespace Bus {

void Map(BusAddr base, u32 size, BusDevice* dev) {
    g_regions.push_back({base, size, dev, nullptr});
    g_last = nullptr;
}

void MapRam(BusAddr base, u32 size, u8* mem) {
    g_regions.push_back({base, size, nullptr, mem});
    g_last = nullptr;
}

void Unmap(BusDevice* dev) {
    // Runs from the back so that an erase does not shift the entries still to be looked at.
    for (size_t i = g_regions.size(); i-- > 0;)
        if (g_regions[i].dev == dev) g_regions.erase(g_regions.begin() + (long)i);
    g_last = nullptr;
}

void UnmapRam(u8* mem) {
    for (size_t i = g_regions.size(); i-- > 0;)
        if (!g_regions[i].dev && g_regions[i].mem == mem) g_regions.erase(g_regions.begin() + (long)i);
    g_last = nullptr;
}

void Reset() {
    g_regions.clear();
    g_last = nullptr;
    g_accesses = 0;
}

BusFaultHandler SetFaultHandler(BusFaultHandler h) {
    BusFaultHandler old = g_fault;
    // Null brings back the default, and the returned handler can be passed in again to reinstate
    // it.
    g_fault = h ? h : DefaultFault;
    return old;
}

u64 AccessCount() { return g_accesses; }
void ResetCounters() { g_accesses = 0; }
void Charge(u64 n) { g_accesses += n; }

}  // namespace Bus

u8 IoRead8(BusAddr addr) { return (u8)Read(addr, 1); }
u16 IoRead16(BusAddr addr) { return (u16)Read(addr, 2); }
u32 IoRead32(BusAddr addr) { return Read(addr, 4); }
void IoWrite8(BusAddr addr, u8 value) { Write(addr, 1, value); }
void IoWrite16(BusAddr addr, u16 value) { Write(addr, 2, value); }
void IoWrite32(BusAddr addr, u32 value) { Write(addr, 4, value); }

void IoWriteBlock16(BusAddr port, const u8* src, u32 n, bool wide) {
    if (n == 0) return;
    if (BusDevice* d = PortDevice(port)) {
        d->BusWriteBlock16(port, src, n, wide);
        return;
    }
    for (u32 i = 0; i < n; ++i) Write(port, 2, UnitAt(src, i, wide));
}

void IoReadBlock16(BusAddr port, u8* dst, u32 n, bool wide) {
    if (n == 0) return;
    if (BusDevice* d = PortDevice(port)) {
        d->BusReadBlock16(port, dst, n, wide);
        return;
    }
    for (u32 i = 0; i < n; ++i) PutUnit(dst, i, wide, (u16)Read(port, 2));
}

u32 IoCompareBlock16(BusAddr comparePort, BusAddr dataPort, const u8* src, u32 n, bool wide, u16& mismatch) {
    mismatch = 0;
    if (n == 0) return 0;
    BusDevice* d = PortDevice(dataPort);
    // Two ports of different devices take the loop below, which keeps the write and read of each
    // unit in turn.
    if (d && PortDevice(comparePort) == d) return d->BusCompareBlock16(comparePort, dataPort, src, n, wide, mismatch);
    for (u32 i = 0; i < n; ++i) {
        Write(comparePort, 2, UnitAt(src, i, wide));
        mismatch = (u16)Read(dataPort, 2);
        if (mismatch) return i + 1;
    }
    return n;
}
