/*
 * Simulates the programmer board's FPGA on the bus: ports that clock up to four NAND sockets,
 * buffer RAMs, an engine that programs or compares a page by itself, and a sector loader. BusRead
 * and BusWrite split off the mass-storage registers and pass the rest to ReadReg and WriteReg. An
 * engine or load command does its work inside the register write; for the engine, a finish time is
 * kept, and the clock catches up when the busy bit is read. Block transfers move runs of units at
 * once with the same counters and bus charges. Changes to the version or the RAM faults take
 * mapped RAMs off the bus and map them again.
 */
#include "sim/SimFpga.h"

#include <algorithm>
#include <cstring>

using namespace SimMap;

namespace {
// Start bits such as 0x100 act at the moment of the write and are not stored with these.
constexpr u32 kSmCtrlKept = 0x30000;   // reset and data-input-select bits

// Unit i of a run of units: two bytes high first when wide, else one byte.
inline u16 RunUnit(const u8* p, u32 i, bool wide) { return wide ? GetBE16(p + 2 * i) : p[i]; }

// Bits that differ, under mask, between n units read and n expected, and
// the unit of the first difference (n when none).
u32 FirstDiff(const u8* got, bool gotWide, const u8* exp, bool expWide, u32 n, u16 mask) {
    const u16 full = expWide ? 0xFFFF : 0xFF;
    // Comparing bytes can stand in for comparing units only when both runs have the same unit
    // width. It settles just the case of no difference; otherwise the loop below finds the unit.
    if (gotWide == expWide && (mask & full) == full && std::memcmp(got, exp, (size_t)n * (expWide ? 2 : 1)) == 0)
        return n;
    // A byte unit is widened with zeros, so 0x34 read against 0x1234 expected differs by 0x1200
    // under mask 0xFFFF.
    for (u32 i = 0; i < n; ++i)
        if ((RunUnit(got, i, gotWide) ^ RunUnit(exp, i, expWide)) & mask) return i;
    return n;
}

// Counts over the whole run instead of stopping at the first difference. Units 0x0F and 0xF0
// against 0x0E and 0x30 under mask 0xFF give 1 + 2 = 3 errors with first = 0. A clean match gives
// 0 errors and first = n.
u32 RunBitErrors(const u8* got, bool gotWide, const u8* exp, bool expWide, u32 n, u16 mask, u32& first) {
    first = FirstDiff(got, gotWide, exp, expWide, n, mask);
    u32 errs = 0;
    for (u32 i = first; i < n; ++i)
        errs += (u32)__builtin_popcount((RunUnit(got, i, gotWide) ^ RunUnit(exp, i, expWide)) & mask);
    return errs;
}
}  // namespace

// A RAM with stuck bits: served through the device interface.
class SimFpga::RamDevice : public BusDevice {
public:
    // Borrows the FPGA's fault list and the RAM's bytes and owns neither. MapRams sets m_base
    // afterwards, because one RAM can be served at two addresses.
    RamDevice(SimFpga* f, SimFpgaRam r, u8* mem, u32 size) : m_f(f), m_r(r), m_mem(mem), m_size(size) {}
    // Changes only the value being read, never the stored byte, so the written data is intact once
    // the faults are cleared. Faults are applied in the order they were added; on a shared bit the
    // last one wins.
    u8 Apply(u32 off, u8 v) const {
        for (const RamFault& rf : m_f->m_ramFaults) {
            if (rf.ram != m_r) continue;
            // A stride repeats the fault through the RAM: stride 4 with offset 6 hits bytes 2, 6,
            // 10 and so on. Stride 0 means the one byte at offset, and also keeps the modulo from
            // dividing by zero.
            bool hit = rf.stride ? (off % rf.stride) == (rf.offset % rf.stride) : off == rf.offset;
            if (hit) v = rf.high ? (u8)(v | rf.mask) : (u8)(v & ~rf.mask);
        }
        return v;
    }
    u32 BusRead(BusAddr addr, int width) override {
        u32 off = (addr - m_base) % m_size, v = 0;
        // The high byte comes first, and each byte meets the faults by its own offset.
        for (int i = 0; i < width; ++i) v = (v << 8) | Apply(off + i, m_mem[off + i]);
        return v;
    }
    void BusWrite(BusAddr addr, int width, u32 value) override {
        u32 off = (addr - m_base) % m_size;
        for (int i = width - 1; i >= 0; --i, value >>= 8) m_mem[off + i] = (u8)value;
    }
    BusAddr m_base = 0;

private:
    SimFpga* m_f;
    SimFpgaRam m_r;
    u8* m_mem;
    u32 m_size;
};

SimFpga::SimFpga(SimNandClock* clock) : m_clock(clock), m_regs32(kRegWindowUsed, 0) {
    m_bram1.assign(kBram1Size, 0);
    m_addrRam.assign(kAddrRamSize, 0);
    m_bram3.assign(kBram3Size, 0);
    m_pageRam.assign(kPageRamSize, 0);
    SetVariant(SimFpgaVariant::Accelerated, 5);
}

SimFpga::~SimFpga() {
    // The bus holds pointers to this object and into its buffers, so they have to come off before
    // the members are destroyed.
    Unmap();
    for (RamDevice* d : m_ramDevices) delete d;
}

// Only composes the raw word, revision in the top byte and type code below, and leaves the
// decoding to SetVersionRegister so that the two cannot disagree. Accelerated with revision 5
// gives 0x0500F111.
void SimFpga::SetVariant(SimFpgaVariant v, u8 revision) {
    u32 raw = 0;
    switch (v) {
        case SimFpgaVariant::Standard: raw = ((u32)revision << 24) | 0x0012; break;
        case SimFpgaVariant::TsopX16: raw = ((u32)revision << 24) | 0xF019; break;
        case SimFpgaVariant::Accelerated: raw = ((u32)revision << 24) | 0xF111; break;
        case SimFpgaVariant::Streaming: raw = ((u32)revision << 24) | 0xF112; break;
    }
    SetVersionRegister(raw);
}

// MapRams chooses its windows from the variant and revision decoded here, so mapped RAMs come off
// before the change and go back after it. A type code not listed counts as Standard, which maps no
// RAM.
void SimFpga::SetVersionRegister(u32 raw) {
    bool wasMapped = m_mapped;
    if (wasMapped) UnmapRams();
    m_version = raw;
    u16 ver = (u16)raw;
    m_revision = (u8)(raw >> 24);
    if (ver == 0xF110 || ver == 0xF111)
        m_variant = SimFpgaVariant::Accelerated;
    else if (ver == 0xF112)
        m_variant = SimFpgaVariant::Streaming;
    else if (ver == 0xF019)
        m_variant = SimFpgaVariant::TsopX16;
    else
        m_variant = SimFpgaVariant::Standard;
    // Goes through SetReg32 because a bus write to the version register is dropped.
    SetReg32(kFpgaVersion, raw);
    if (wasMapped) MapRams();
}

// Stores the pointer without taking ownership; the destructor does not delete devices. The socket
// number is cut to 0-3.
void SimFpga::AttachDevice(int dut, SimNand* dev) { m_dev[dut & 3] = dev; }

// Both windows are served by this one object, and BusRead and BusWrite tell them apart by address.
// Calling it again while mapped does nothing.
void SimFpga::Map() {
    if (m_mapped) return;
    Bus::Map(kFpgaBase, kFpgaSize, this);
    Bus::Map(kMsRegs, kMsRegsSize, this);
    m_mapped = true;
    MapRams();
}

void SimFpga::Unmap() {
    if (!m_mapped) return;
    UnmapRams();
    Bus::Unmap(this);
    m_mapped = false;
}

// Gives the stored bytes themselves, so stuck bits set with SetRamStuckBit do not show through
// this pointer.
u8* SimFpga::Ram(SimFpgaRam r) {
    switch (r) {
        case SimFpgaRam::Bram1: return m_bram1.data();
        case SimFpgaRam::AddrRam: return m_addrRam.data();
        case SimFpgaRam::Bram3: return m_bram3.data();
        default: return m_pageRam.data();
    }
}

u32 SimFpga::RamSize(SimFpgaRam r) const {
    switch (r) {
        case SimFpgaRam::Bram1: return kBram1Size;
        case SimFpgaRam::AddrRam: return kAddrRamSize;
        case SimFpgaRam::Bram3: return kBram3Size;
        default: return kPageRamSize;
    }
}

void SimFpga::MapRams() {
    struct R { SimFpgaRam r; BusAddr base; };
    std::vector<R> list;
    if (m_variant == SimFpgaVariant::Accelerated) {
        list.push_back({SimFpgaRam::Bram1, kFpgaBase + kBram1});
        list.push_back({SimFpgaRam::AddrRam, kFpgaBase + kAddrRam});
        // Below revision 4 there is no third RAM; EngineBuffer then takes the second buffer from
        // the upper part of Bram1.
        if (m_revision >= 4) list.push_back({SimFpgaRam::Bram3, kFpgaBase + kBram3});
    } else if (m_variant == SimFpgaVariant::Streaming) {
        list.push_back({SimFpgaRam::AddrRam, kFpgaBase + kAddrRam});
        // One page RAM seen at both of its addresses.
        list.push_back({SimFpgaRam::PageRam, kFpgaBase + kTsBram});
        list.push_back({SimFpgaRam::PageRam, kPageRam});
    }
    for (const R& e : list) {
        // A RAM without faults is mapped as plain memory. A faulted one needs a device in between
        // so that reads pass through Apply. A faulted page RAM gets two devices over the same
        // bytes, one for each address.
        bool faulted = std::any_of(m_ramFaults.begin(), m_ramFaults.end(),
                                   [&](const RamFault& f) { return f.ram == e.r; });
        if (!faulted) {
            Bus::MapRam(e.base, RamSize(e.r), Ram(e.r));
        } else {
            RamDevice* d = new RamDevice(this, e.r, Ram(e.r), RamSize(e.r));
            d->m_base = e.base;
            m_ramDevices.push_back(d);
            Bus::Map(e.base, RamSize(e.r), d);
        }
    }
}

// Takes off all four buffers whatever the variant is, so it does not depend on what MapRams chose.
// Fault devices leave the bus before they are deleted.
void SimFpga::UnmapRams() {
    Bus::UnmapRam(m_bram1.data());
    Bus::UnmapRam(m_addrRam.data());
    Bus::UnmapRam(m_bram3.data());
    Bus::UnmapRam(m_pageRam.data());
    for (RamDevice* d : m_ramDevices) {
        Bus::Unmap(d);
        delete d;
    }
    m_ramDevices.clear();
}

// Offset counts from kFpgaBase, for the mass-storage registers too. The first skip reads pass
// unchanged and the next count reads have the masked bits forced. While any such fault is set,
// block transfers give up their shortcuts so that each read is counted.
void SimFpga::SetRegisterReadFault(u32 offset, u32 mask, u32 value, u64 skip, u64 count) {
    m_regFaults.push_back({offset, mask, value, skip, count, 0});
}

// The RAM may be mapped as plain memory, which bypasses Apply, so the windows are built again with
// the new fault in the list.
void SimFpga::SetRamStuckBit(SimFpgaRam r, u32 byteOffset, u8 mask, bool high, u32 stride) {
    bool wasMapped = m_mapped;
    if (wasMapped) UnmapRams();
    m_ramFaults.push_back({r, byteOffset, mask, high, stride});
    if (wasMapped) MapRams();
}

// Rebuilding the windows returns faulted RAMs to plain memory. Error bits already shown by the
// last mass-storage load stay in m_msStatus until the next one.
void SimFpga::ClearFaults() {
    bool wasMapped = m_mapped;
    if (wasMapped) UnmapRams();
    m_regFaults.clear();
    m_ramFaults.clear();
    m_engineStuck = false;
    m_msStuck = false;
    m_msErrorBits = 0;
    if (wasMapped) MapRams();
}

// ------------------------------------------------------------ registers

u32 SimFpga::Reg32(u32 off) const { return off + 4 <= kRegWindowUsed ? m_regs32[off / 4] : 0; }
// Stores without side effects or read-only checks, which is how the engine publishes its results.
// Offsets beyond the used window are ignored, just as Reg32 reads them as 0.
void SimFpga::SetReg32(u32 off, u32 v) {
    if (off + 4 <= kRegWindowUsed) m_regs32[off / 4] = v;
}

// The active sockets are bits 12-15; the rest, including the single-port socket select in bits
// 8-9, is kept. Mask 0x5 turns 0x0300 into 0x5300.
void SimFpga::SetActiveDutMask(u16 mask) { m_sktCtrl = (u16)((m_sktCtrl & 0x0FFF) | ((mask & 0xF) << 12)); }

// Looks at the state without disturbing it: unlike a bus read it clocks no device, does not
// advance time for the engine, and leaves out read faults and the live busy and status bits.
u32 SimFpga::Reg(u32 offset) const {
    switch (offset) {
        case kMode: return m_mode;
        case kSktCtrl: return m_sktCtrl;
        case kWStrobe: return m_strobe;
        case kScope: return m_scope;
        case kPinCtrl: return m_pinCtrl;
        case kAddrMode: return m_addrMode;
        case kComparePort: return m_compare;
        case kCompareMaskPort: return m_compareMask;
        default: break;
    }
    if (offset >= kDutWData && offset < kDutWData + 8) return m_wdata[(offset - kDutWData) / 2];
    if (offset >= kDutRData && offset < kDutRData + 8) return m_rdata[(offset - kDutRData) / 2];
    if (offset >= kMsRegs - kFpgaBase && offset < kMsRegs - kFpgaBase + kMsRegsSize) {
        // The offset came in relative to kFpgaBase but these registers are decoded relative to
        // kStreamBase. The array begins at 0x200 there, so 0x208 is entry 2.
        u32 aligned = (offset - (kStreamBase - kFpgaBase)) & ~3u;
        return aligned == kMsCtrl ? m_msCtrl : m_msRegs[(aligned - 0x200) / 4];
    }
    return Reg32(offset & ~3u);
}

// Sets stored state only. Writing the engine's control register here does not start a run, and
// registers that are read only on the bus can be set.
void SimFpga::SetReg(u32 offset, u32 value) {
    switch (offset) {
        case kMode: m_mode = (u16)value; return;
        case kSktCtrl: m_sktCtrl = (u16)value; return;
        case kWStrobe: m_strobe = (u16)value; return;
        case kPinCtrl: m_pinCtrl = (u16)value; return;
        case kAddrMode: m_addrMode = (u16)value; return;
        default: SetReg32(offset & ~3u, value); return;
    }
}

u32 SimFpga::ApplyReadFaults(u32 off, u32 v) {
    for (RegFault& f : m_regFaults) {
        if (f.offset != off) continue;
        // Skipped reads count too. With skip 2 and count 1, the reads numbered 0 and 1 pass,
        // number 2 is changed and number 3 passes again.
        u64 n = f.seen++;
        // Subtracting skip first, instead of adding it to count, keeps a very large count from
        // overflowing.
        if (n >= f.skip && n - f.skip < f.count) v = (v & ~f.mask) | (f.value & f.mask);
    }
    return v;
}

u32 SimFpga::BusRead(BusAddr addr, int width) {
    if (addr >= kMsRegs && addr < kMsRegs + kMsRegsSize) {
        u32 off = addr - kStreamBase;
        u32 aligned = off & ~3u;
        u32 v;
        // The busy, error and buffer bits are laid over the value at read time and are not part of
        // m_msCtrl. Bit 0x4000 tells which half of the page RAM the last stream move selected.
        if (aligned == kMsCtrl) {
            v = m_msCtrl;
            if (m_msStuck) v |= 0x400;
            v |= m_msStatus;
            if (m_curBuf) v |= 0x4000;
        } else {
            v = m_msRegs[(aligned - 0x200) / 4];
        }
        // Faults act here on the whole word, before a narrow read cuts out its part; in the main
        // window they act on the value already cut. In both, the address read must equal the
        // fault's offset exactly.
        v = ApplyReadFaults(addr - kFpgaBase, v);
        if (width == 4) return v;
        // Big-endian lanes: a 16-bit read at byte offset 0 shifts by 16 and takes the upper half,
        // one at offset 2 shifts by 0, and a byte at offset 1 shifts by 16.
        u32 shift = (4 - width - (off & 3)) * 8;
        return (v >> shift) & (width == 2 ? 0xFFFF : 0xFF);
    }
    u32 off = addr - kFpgaBase;
    u32 v = ReadReg(off, width);
    if (!m_regFaults.empty()) v = ApplyReadFaults(off, v);
    return v;
}

void SimFpga::BusWrite(BusAddr addr, int width, u32 value) {
    if (addr >= kMsRegs && addr < kMsRegs + kMsRegsSize) {
        u32 off = addr - kStreamBase;
        u32 aligned = off & ~3u;
        // A narrow write is merged into the stored word, so 0xABCD at byte offset 2 over
        // 0x11223344 gives 0x1122ABCD. WriteMsCtrl drops the load bit before storing, so writing
        // one half cannot repeat an earlier load.
        u32 old = aligned == kMsCtrl ? m_msCtrl : m_msRegs[(aligned - 0x200) / 4];
        u32 v = value;
        if (width != 4) {
            u32 shift = (4 - width - (off & 3)) * 8;
            u32 m = (width == 2 ? 0xFFFFu : 0xFFu) << shift;
            v = (old & ~m) | ((value << shift) & m);
        }
        if (aligned == kMsCtrl)
            WriteMsCtrl(v);
        else
            m_msRegs[(aligned - 0x200) / 4] = v;
        return;
    }
    WriteReg(addr - kFpgaBase, width, value);
}

u32 SimFpga::ReadReg(u32 off, int width) {
    // These ports answer only to 16-bit accesses; other widths fall through to the plain word
    // registers. Gang and single reads clock the devices, so each read uses up a data unit.
    if (width == 2) {
        switch (off) {
            case kGangPort: return GangRead();
            case kSinglePort: return SingleRead();
            case kMode: return m_mode;
            case kSktCtrl: return m_sktCtrl;
            case kWStrobe: return m_strobe;
            case kScope: return m_scope;
            case kPinCtrl: return m_pinCtrl & 0x00FF;  // only the low 8 bits exist
            case kAddrMode: return m_addrMode;
            case kComparePort: return m_compare;
            case kCompareMaskPort: return m_compareMask;
            default: break;
        }
        if (off >= kDutWData && off < kDutWData + 8 && !(off & 1)) return m_wdata[(off - kDutWData) / 2];
        if (off >= kDutRData && off < kDutRData + 8 && !(off & 1)) return m_rdata[(off - kDutRData) / 2];
    }
    if (off >= kRegWindowUsed) return 0;
    u32 aligned = off & ~3u;
    u32 v = Reg32(aligned);
    // Asking for this word moves the clock to the end of the engine's run, so the busy bit reads
    // as 0 unless the engine is stuck.
    if (aligned == kSmCtrl) {
        if (EngineBusyNow()) v |= 0x1;
    }
    if (width == 4) return v;
    u32 shift = (4 - width - (off & 3)) * 8;
    return (v >> shift) & (width == 2 ? 0xFFFF : 0xFF);
}

void SimFpga::WriteReg(u32 off, int width, u32 value) {
    if (width == 2) {
        u16 v16 = (u16)value;
        switch (off) {
            case kGangPort: GangWrite(v16); return;
            case kSinglePort: SingleWrite(v16); return;
            case kMode: m_mode = v16; return;
            case kSktCtrl: m_sktCtrl = v16; return;
            case kWStrobe: m_strobe = v16; return;
            case kScope: m_scope = v16; return;
            case kPinCtrl: m_pinCtrl = v16; return;
            case kAddrMode: m_addrMode = v16; return;
            case kComparePort: m_compare = v16; return;
            case kCompareMaskPort: m_compareMask = v16; return;
            default: break;
        }
        if (off >= kDutWData && off < kDutWData + 8 && !(off & 1)) {
            m_wdata[(off - kDutWData) / 2] = v16;
            return;
        }
        if (off >= kDutRData && off < kDutRData + 8) return;  // read only
    }
    if (off >= kRegWindowUsed) return;
    u32 aligned = off & ~3u;
    if (aligned == kFpgaVersion || aligned == kSmCompQ || aligned == kSmBitErr) return;  // read only
    u32 old = Reg32(aligned);
    u32 v = value;
    if (width != 4) {
        u32 shift = (4 - width - (off & 3)) * 8;
        u32 m = (width == 2 ? 0xFFFFu : 0xFFu) << shift;
        v = (old & ~m) | ((value << shift) & m);
    }
    // Receives the merged word. A reset bit still stored from an earlier write therefore takes
    // part in a narrow write to the lower half and makes that a reset as well; a full-width write
    // replaces it.
    if (aligned == kSmCtrl) {
        WriteSmCtrl(v);
        return;
    }
    SetReg32(aligned, v);
    // The address is stored first, then the first such write after StreamMoved loads the new
    // buffer half. MsPreload clears the flag, so later address writes only set the address.
    if (aligned == kMsBramAddr && m_preloadPending && m_variant == SimFpgaVariant::Streaming) MsPreload();
}

// ------------------------------------------------------------ data path

void SimFpga::WaitReady(int dut) {
    SimNand* d = m_dev[dut];
    if (!d || !d->Present()) return;
    u64 t = d->ReadyAtPs();
    // A ready time of ~0 means the device gives no time at which it becomes ready, so the clock is
    // left where it is.
    if (t != ~0ull) m_clock->AdvanceToPs(t);
}

void SimFpga::DeviceCycleWrite(int k, u16 unit) {
    SimNand* d = m_dev[k];
    if (!d || !d->Present()) return;
    u32 ctrl = Reg32(kNandCtrl);
    // CLE is tested first, so with both lines set the cycle is a command. Commands and addresses
    // use the low byte only, while data keeps the whole unit.
    if (ctrl & CleMask())
        d->Command((u8)unit);
    else if (ctrl & AleMask())
        d->Address((u8)unit);
    else
        d->WriteData(unit);
}

void SimFpga::GangWrite(u16 value) {
    if (waitStatesSource) waitStatesSource();
    ++counters.gangWrites;
    // The last value driven is remembered because a socket without a device reads back what was
    // left on the bus.
    m_busHold = value;
    if (DataPinAccess()) return;  // drives the data pins only, no write strobe
    u16 active = ActiveDutMask();
    for (int k = 0; k < 4; ++k) {
        if (!(active & (1u << k))) continue;
        // A strobe bit gives that socket its own data register in place of the common value. With
        // m_strobe 0x2, socket 1 gets m_wdata[1] and the other active sockets get value.
        DeviceCycleWrite(k, (m_strobe & (1u << k)) ? m_wdata[k] : value);
    }
}

// Returns one mismatch bit per socket, not data; the units read are left in m_rdata.
u16 SimFpga::GangRead() {
    if (waitStatesSource) waitStatesSource();
    ++counters.gangReads;
    if (DataPinAccess()) return 0;  // samples the pins, no read strobe
    u16 active = ActiveDutMask();
    // One read strobe serves all active sockets, so the slowest device is waited for before any of
    // them is read.
    for (int k = 0; k < 4; ++k)
        if (active & (1u << k)) WaitReady(k);
    const bool perDut = (m_addrMode & 0x8) != 0;
    u16 mism = 0;
    for (int k = 0; k < 4; ++k) {
        if (!(active & (1u << k))) continue;
        SimNand* d = m_dev[k];
        u16 unit = (d && d->Present()) ? d->ReadData(m_busHold) : m_busHold;
        m_rdata[k] = unit;
        u16 expected = perDut ? m_wdata[k] : m_compare;
        // Bits set in m_compareMask are ignored: 0xFE read against 0xFF expected matches when the
        // mask is 0x01.
        if ((unit ^ expected) & (u16)~m_compareMask) mism |= (u16)(1u << k);
    }
    return mism;
}

void SimFpga::SingleWrite(u16 value) {
    if (waitStatesSource) waitStatesSource();
    ++counters.singleWrites;
    m_busHold = value;
    // Bits 8-9 select the socket, which must also be active in bits 12-15: 0x4200 selects socket 2
    // and enables it.
    int k = (m_sktCtrl >> 8) & 3;
    if (ActiveDutMask() & (1u << k)) DeviceCycleWrite(k, value);
}

u16 SimFpga::SingleRead() {
    if (waitStatesSource) waitStatesSource();
    ++counters.singleReads;
    int k = (m_sktCtrl >> 8) & 3;
    // No device is clocked for an inactive socket; the value left on the bus is returned.
    if (!(ActiveDutMask() & (1u << k))) return m_busHold;
    WaitReady(k);
    SimNand* d = m_dev[k];
    u16 unit = (d && d->Present()) ? d->ReadData(m_busHold) : m_busHold;
    m_rdata[k] = unit;
    return unit;
}

// ------------------------------------------------------ block transfers

bool SimFpga::GangRun(u32 n, bool in, const u8* out[4]) {
    // Decides whether the next n data cycles can go as one run. It writes, skips and counts
    // nothing, so after false the caller can carry on cycle by cycle.
    if (DataPinAccess() || !m_regFaults.empty()) return false;
    const u16 active = ActiveDutMask();
    if (in) {
        // A write run sends the same data to every active socket, which rules out per-socket
        // strobes and command or address cycles. A read run compares with one common value, which
        // rules out per-socket expected data.
        if ((m_strobe & active) || (Reg32(kNandCtrl) & (CleMask() | AleMask()))) return false;
    } else if (m_addrMode & 0x8) {
        return false;
    }
    const u64 now = m_clock->NowPs();
    for (int k = 0; k < 4; ++k) {
        out[k] = nullptr;
        SimNand* d = m_dev[k];
        if (!(active & (1u << k)) || !d || !d->Present()) continue;
        // One device that refuses turns the run down for all of them. For reads, out[k] points to
        // the device's bytes and stays null for an inactive or empty socket.
        if (in ? !d->TakesDataRun(n, now) : !(out[k] = d->PeekDataRun(n, now))) return false;
    }
    return true;
}

void SimFpga::BusWriteBlock16(BusAddr port, const u8* src, u32 n, bool wide) {
    if (port - kFpgaBase != kGangPort) {
        BusDevice::BusWriteBlock16(port, src, n, wide);
        return;
    }
    const u32 ub = wide ? 2 : 1;
    const u8* out[4];
    for (u32 i = 0; i < n; ++i) {
        // The first unit goes as an ordinary cycle, and the devices are then asked once to take
        // the rest. If they refuse, the remaining units go one at a time.
        if (i == 1 && GangRun(n - 1, true, out)) {
            const u16 active = ActiveDutMask();
            for (int k = 0; k < 4; ++k) {
                SimNand* d = m_dev[k];
                if ((active & (1u << k)) && d && d->Present()) d->WriteDataRun(src + ub, n - 1, wide);
            }
            counters.gangWrites += n - 1;
            // The state afterwards matches single cycles: the last unit stays on the bus, and each
            // unit counts as one gang write and one bus access.
            m_busHold = RunUnit(src, n - 1, wide);
            Bus::Charge(n - 1);
            return;
        }
        Bus::Charge(1);
        GangWrite(RunUnit(src, i, wide));
    }
}

void SimFpga::BusReadBlock16(BusAddr port, u8* dst, u32 n, bool wide) {
    const int k = (m_sktCtrl >> 8) & 3;
    SimNand* d = m_dev[k];
    if (port - kFpgaBase != kSinglePort || !m_regFaults.empty() || !(ActiveDutMask() & (1u << k)) || !d) {
        BusDevice::BusReadBlock16(port, dst, n, wide);
        return;
    }
    const u32 ub = wide ? 2 : 1;
    for (u32 i = 0; i < n; ++i) {
        const u8* got = i == 1 ? d->PeekDataRun(n - 1, m_clock->NowPs()) : nullptr;
        if (got) {
            // The device's run is laid out in its own unit width, the destination in the caller's.
            // A 16-bit unit 0x1234 read into a byte buffer is stored as 0x34.
            const bool devWide = d->Geometry().busWidth == 16;
            for (u32 j = 0; j < n - 1; ++j) {
                const u16 v = RunUnit(got, j, devWide);
                if (wide)
                    PutBE16(dst + ub * (1 + j), v);
                else
                    dst[1 + j] = (u8)v;
            }
            // The run starts at the second unit and holds n - 1 of them, so n - 2 is the last, the
            // one a single read would have left here.
            m_rdata[k] = RunUnit(got, n - 2, devWide);
            d->SkipDataRun(n - 1);
            counters.singleReads += n - 1;
            Bus::Charge(n - 1);
            return;
        }
        Bus::Charge(1);
        const u16 v = SingleRead();
        if (wide)
            PutBE16(dst + 2 * i, v);
        else
            dst[i] = (u8)v;
    }
}

// Returns how many units were read, including the first one that differs, with that unit's socket
// bits in mismatch. A full match returns n and a mismatch of 0.
u32 SimFpga::BusCompareBlock16(BusAddr comparePort, BusAddr dataPort, const u8* src, u32 n, bool wide,
                               u16& mismatch) {
    if (comparePort - kFpgaBase != kComparePort || dataPort - kFpgaBase != kGangPort || !m_regFaults.empty())
        return BusDevice::BusCompareBlock16(comparePort, dataPort, src, n, wide, mismatch);
    const u32 ub = wide ? 2 : 1;
    const u8* out[4];
    for (u32 i = 0; i < n; ++i) {
        if (i == 1 && GangRun(n - 1, false, out)) {
            // Up to the first unit that any DUT reads differently.
            const u16 mask = (u16)~m_compareMask;
            const u16 active = ActiveDutMask();
            const u8* exp = src + ub;
            u32 stop = n - 1;
            for (int k = 0; k < 4; ++k) {
                if (!(active & (1u << k))) continue;
                if (out[k]) {
                    // Each search is limited to the stop found so far, so after the loop stop is
                    // the earliest difference over all sockets.
                    stop = std::min(stop, FirstDiff(out[k], m_dev[k]->Geometry().busWidth == 16, exp, wide, stop, mask));
                } else {
                    // An empty socket reads the value left on the bus, so it matches only as long
                    // as the expected data equals that.
                    for (u32 j = 0; j < stop; ++j)
                        if ((m_busHold ^ RunUnit(exp, j, wide)) & mask) stop = j;
                }
            }
            // The differing unit has itself been read. With n = 10 and a difference at index 3 of
            // the run, done is 4, the devices move past four units and the result is 5.
            const u32 done = stop < n - 1 ? stop + 1 : n - 1;
            mismatch = 0;
            const u16 expected = RunUnit(exp, done - 1, wide);
            for (int k = 0; k < 4; ++k) {
                if (!(active & (1u << k))) continue;
                u16 unit = m_busHold;
                if (out[k]) {
                    unit = RunUnit(out[k], done - 1, m_dev[k]->Geometry().busWidth == 16);
                    m_dev[k]->SkipDataRun(done);
                }
                m_rdata[k] = unit;
                if ((unit ^ expected) & mask) mismatch |= (u16)(1u << k);
            }
            m_compare = expected;
            counters.gangReads += done;
            // Each unit costs two accesses, the expected value written to the compare port and the
            // gang read.
            Bus::Charge(2 * (u64)done);
            return 1 + done;
        }
        Bus::Charge(1);
        m_compare = RunUnit(src, i, wide);
        Bus::Charge(1);
        mismatch = GangRead();
        if (mismatch) return i + 1;
    }
    mismatch = 0;
    return n;
}

// ------------------------------------------------------- state machine

bool SimFpga::EngineBusyNow() {
    if (!m_engineRunning) return false;
    // Stays busy without moving the clock until ClearFaults or an engine reset.
    if (m_engineStuck) return true;
    // A read of the busy bit is the processor waiting for the engine.
    m_clock->AdvanceToPs(m_engineDonePs);
    m_engineRunning = false;
    return false;
}

void SimFpga::WriteSmCtrl(u32 v) {
    // The low status byte belongs to the engine: an ordinary write keeps it, and only a reset
    // clears it.
    u32 status = Reg32(kSmCtrl) & 0xFF;
    if (v & 0x10000) {
        // Reset: the engine stops and its results are cleared.
        m_engineRunning = false;
        SetReg32(kSmCompQ, 0);
        SetReg32(kSmBitErr, 0);
        SetReg32(kSmCtrl, v & kSmCtrlKept);
        return;
    }
    SetReg32(kSmCtrl, (v & kSmCtrlKept) | status);
    if (!HasEngine()) return;
    // Bit 0x100 programs; 0x200 or 0x400 compares. Programming wins when both are set.
    if (v & 0x100)
        EngineRun(true, false);
    else if (v & 0x600)
        EngineRun(false, true);
}

u8* SimFpga::EngineBuffer(bool second, u32& size) {
    if (m_variant == SimFpgaVariant::Streaming) {
        size = kPageRamSize;
        return m_pageRam.data();
    }
    if (!second) {
        size = kBram1Size;
        return m_bram1.data();
    }
    if (m_revision >= 4) {
        size = kBram3Size;
        return m_bram3.data();
    }
    // The second buffer starts at 0x1000, and its size shrinks by the same amount so that it ends
    // with the RAM.
    size = kBram1Size - 0x1000;
    return m_bram1.data() + 0x1000;
}

// Carries out the whole operation now and publishes the results at once, but leaves m_clock alone.
// Each socket starts at t0 and keeps its own time t, so sockets overlap instead of adding up, and
// the slowest sets m_engineDonePs.
void SimFpga::EngineRun(bool program, bool compare) {
    if (waitStatesSource) waitStatesSource();
    ++counters.engineStarts;
    const u32 cfg = Reg32(kSmCount);
    const u32 start = Reg32(kSmStartAddr);
    // For example, cfg 0x5415 means 5 address cycles, the two-byte read form, 16-bit units and 2 +
    // 5 = 7 engine clocks per cycle.
    const u32 addrCycles = cfg & 7;
    const bool twoByte = (cfg & 0x10) != 0;
    const bool wide = (cfg & 0x400) != 0;
    const u64 cyc = (2 + ((cfg >> 12) & 7)) * kEngineClockPs;
    const u32 units = start & 0xFFFF;
    const bool second = (start & 0x20000000) != 0;
    // With this register at 0, even a socket holding a device runs into the timeout below.
    const bool linesOwned = Reg32(kSmSwitchMask0) != 0;
    counters.engineUnits += units;

    // Data source: the buffer RAM, or the page RAM from the page address.
    u32 bufSize = 0;
    u8* buf = EngineBuffer(second, bufSize);
    u32 pos = 0;
    const u32 ub = wide ? 2 : 1;
    // The page address counts units, so it is doubled for 16-bit units before it wraps within the
    // page RAM.
    if (m_variant == SimFpgaVariant::Streaming) pos = (Reg32(kTsPageAddr) * ub) % kPageRamSize;
    auto unitAt = [&](u32 i) -> u16 {
        if (m_variant == SimFpgaVariant::Streaming) {
            u32 p = (pos + i * ub) % kPageRamSize;
            return wide ? (u16)((buf[p] << 8) | buf[(p + 1) % kPageRamSize]) : buf[p];
        }
        u32 p = i * ub;
        // Units past the end of the buffer read as all ones, the erased state of NAND.
        if (p + ub > bufSize) return wide ? 0xFFFF : 0xFF;
        return wide ? GetBE16(buf + p) : buf[p];
    };
    // The page in one piece when it neither wraps nor runs past the buffer:
    // the devices then take or give it as one run of data cycles.
    const u8* run = nullptr;
    if (m_variant == SimFpgaVariant::Streaming) {
        if (pos + (u64)units * ub <= kPageRamSize) run = buf + pos;
    } else if ((u64)units * ub <= bufSize) {
        run = buf;
    }
    // Address set 1 (words 0-4) or 2 (words 8-12).
    u32 aw[5];
    for (int w = 0; w < 5; ++w) aw[w] = GetBE32(&m_addrRam[4 * (w + (second ? 8 : 0))]);

    // A run started while an earlier one is still pending begins when that one is due to end.
    u64 t0 = std::max(m_clock->NowPs(), m_engineRunning ? m_engineDonePs : 0);
    u64 tEnd = t0;
    u16 active = ActiveDutMask();
    u32 compFail = 0, timeouts = 0, bitErr = 0;
    // For byte units the upper half is masked off, so a 16-bit device is then compared on its low
    // byte only.
    const u16 cmpMask = (u16)(~m_compareMask & (wide ? 0xFFFF : 0xFF));
    const u64 busyWaitPs = (u64)Reg32(kSmBusyWait) * kEngineClockPs;

    for (int k = 0; k < 4; ++k) {
        if (!(active & (1u << k))) continue;
        SimNand* d = m_dev[k];
        u64 t = t0;
        if (!d || !d->Present() || !linesOwned) {
            // Nothing answers on this socket: the engine's wait runs out.
            timeouts |= 1u << k;
            tEnd = std::max(tEnd, t + m_engineTimeoutPs);
            continue;
        }
        auto adr = [&]() {
            // The count field can hold up to 7, but only five address words were fetched.
            for (u32 c = 0; c < addrCycles && c < 5; ++c) {
                t += cyc;
                // Each address word carries one byte per socket, socket 0 lowest: 0x44332211 sends
                // 0x11 to socket 0 and 0x33 to socket 2.
                d->AddressAt((u8)(aw[c] >> (8 * k)), t);
            }
        };
        // Page read: command 0x00, the address, and 0x30 on devices that
        // take the two-byte form.
        auto readCmd = [&]() {
            t += cyc;
            d->CommandAt(0x00, t);
            adr();
            if (twoByte) {
                t += cyc;
                d->CommandAt(0x30, t);
            }
        };
        // The engine's busy wait, then the device's ready: false (and the
        // socket flagged) when the device stays busy past the engine's wait.
        auto waitReady = [&]() -> bool {
            t += busyWaitPs;
            const u64 ready = d->ReadyAtPs();
            if (ready == ~0ull || ready > t + m_engineTimeoutPs) {
                timeouts |= 1u << k;
                t += m_engineTimeoutPs;
                return false;
            }
            t = std::max(t, ready);
            return true;
        };
        if (program) {
            t += cyc;
            d->CommandAt(0x80, t);
            adr();
            // The first data cycle ends the address phase; the rest can go
            // as one run.
            for (u32 i = 0; i < units; ++i) {
                if (i == 1 && run && d->TakesDataRun(units - 1, t + cyc)) {
                    d->WriteDataRun(run + ub, units - 1, wide);
                    t += (u64)(units - 1) * cyc;
                    break;
                }
                t += cyc;
                d->WriteDataAt(unitAt(i), t);
            }
            t += cyc;
            d->CommandAt(0x10, t);
            if (waitReady()) {
                t += cyc;
                d->CommandAt(0x70, t);
                t += cyc;
                if (d->StatusAt(t) & 0x01) {
                    timeouts |= 1u << k;  // program failed
                } else if (cfg & 0x20) {
                    // Interleaved verify: the page is read back and compared;
                    // a difference is flagged like a failed program.
                    readCmd();
                    const u64 rdy = d->ReadyAtPs();
                    // Only a device with no ready time fails here; a late one is waited for
                    // without the limit that waitReady applies.
                    bool fail = rdy == ~0ull;
                    t = fail ? t + m_engineTimeoutPs : std::max(t + busyWaitPs, rdy);
                    const u8* got = (run && rdy != ~0ull) ? d->PeekDataRun(units, t + cyc) : nullptr;
                    if (got) {
                        u32 first;
                        if (RunBitErrors(got, d->Geometry().busWidth == 16, run, wide, units, cmpMask, first))
                            fail = true;
                        d->SkipDataRun(units);
                        t += (u64)units * cyc;
                    }
                    // Used only when the page could not be taken as one run; a device with no
                    // ready time is not read at all.
                    for (u32 i = 0; !got && i < units && !(rdy == ~0ull); ++i) {
                        t += cyc;
                        if ((d->ReadDataAt(t) ^ unitAt(i)) & cmpMask) fail = true;
                    }
                    if (fail) {
                        compFail |= 1u << k;
                        timeouts |= 1u << k;
                    }
                }
            }
        } else {
            readCmd();
            if (waitReady()) {
                u32 errs = 0;
                bool fail = false;
                const u8* got = run ? d->PeekDataRun(units, t + cyc) : nullptr;
                if (got) {
                    const bool devWide = d->Geometry().busWidth == 16;
                    u32 first;
                    errs = RunBitErrors(got, devWide, run, wide, units, cmpMask, first);
                    fail = first != units;
                    // With no units there is no last one to keep, and units - 1 would wrap around.
                    if (units) m_rdata[k] = RunUnit(got, units - 1, devWide);
                    d->SkipDataRun(units);
                    t += (u64)units * cyc;
                }
                for (u32 i = 0; !got && i < units; ++i) {
                    t += cyc;
                    u16 got = d->ReadDataAt(t);
                    m_rdata[k] = got;
                    u16 diff = (u16)((got ^ unitAt(i)) & cmpMask);
                    if (diff) {
                        fail = true;
                        errs += (u32)__builtin_popcount(diff);
                    }
                }
                if (fail) compFail |= 1u << k;
                // Each socket has four bits, so the count stops at 15: 20 errors on socket 1 show
                // as 0xF0.
                bitErr |= std::min<u32>(errs, 15) << (4 * k);
            }
        }
        tEnd = std::max(tEnd, t);
    }
    // Comparison failures are in bits 0-3 and timeouts in bits 4-7, so a difference on socket 0
    // with a timeout on socket 2 reads 0x41. After programming, bits 4-7 here stay 0, and failed
    // sockets show in the control register's bits 4-7.
    SetReg32(kSmCompQ, compare ? (compFail | (timeouts << 4)) : compFail);
    SetReg32(kSmBitErr, compare ? bitErr : 0);
    SetReg32(kSmCtrl, (Reg32(kSmCtrl) & ~0xFFu) | (timeouts << 4));
    m_engineDonePs = tEnd;
    m_engineRunning = true;
}

// ------------------------------------------------ mass-storage engine

void SimFpga::WriteMsCtrl(u32 v) {
    // Status bits are the engine's; the load bit starts and is not kept.
    m_msCtrl = v & ~(0x400u | 0x3800u | 0x20000u | 0x4000u);
    if (v & 0x20000) {
        m_msStatus = 0;
        // Nothing is loaded while stuck, and BusRead shows the busy bit 0x400. Otherwise the load
        // is finished before this write returns.
        if (m_msStuck) return;
        // The field holds the number of sectors less one: 0 loads 1 sector and 0x3F loads 64.
        MsLoad(((v >> 24) & 0x3F) + 1);
        m_msStatus = m_msErrorBits;
    }
}

// Only notes the new position and switches to the other buffer half. The data is loaded at the
// next write of kMsBramAddr, so that write has to come after this call.
void SimFpga::StreamMoved(u64 pos) {
    m_streamCursor = pos;
    m_preloadPending = true;
    m_curBuf ^= 1;
}

void SimFpga::MsPreload() {
    m_preloadPending = false;
    u8 tmp[512];
    // Sixteen sectors of 512 bytes fill one 0x2000-byte half. The cursor moves on with them, so a
    // following MsLoad continues behind the preloaded data.
    const u32 base = m_curBuf * 0x2000;
    for (u32 s = 0; s < 16; ++s) {
        // Whatever streamRead does not fill, or all of it when no source is set, is left as 0xFF.
        std::memset(tmp, 0xFF, sizeof tmp);
        if (streamRead) streamRead(m_streamCursor, tmp, 512);
        m_streamCursor += 512;
        std::memcpy(&m_pageRam[base + 512 * s], tmp, 512);
        ++counters.sectorsLoaded;
    }
}

void SimFpga::MsLoad(u32 sectors) {
    // The register holds twice the byte address, so 0x2000 fills from byte 0x1000.
    m_msFill = (Reg32(kMsBramAddr) / 2) % kPageRamSize;
    u8 tmp[512];
    for (u32 s = 0; s < sectors; ++s) {
        std::memset(tmp, 0xFF, sizeof tmp);
        if (streamRead) streamRead(m_streamCursor, tmp, 512);
        m_streamCursor += 512;
        // With 256 bytes left before the end, 256 go there and the other 256 to the start of the
        // RAM.
        const u32 first = std::min<u32>(512, kPageRamSize - m_msFill);  // the fill address wraps
        std::memcpy(&m_pageRam[m_msFill], tmp, first);
        std::memcpy(&m_pageRam[0], tmp + first, 512 - first);
        m_msFill = (m_msFill + 512) % kPageRamSize;
        ++counters.sectorsLoaded;
    }
    // The fill address moves on with the loads.
    u32 keep = Reg32(kMsBramAddr) & 7;
    // One sector loaded at byte 0x1000 leaves 0x1200, stored as 0x2400 plus the low three bits as
    // they were. SetReg32 avoids the preload that a bus write to this register can start.
    SetReg32(kMsBramAddr, (m_msFill * 2) | keep);
}
