/*
 * Simulates the processor's internal register window, its special registers and a timer that moves
 * when it is read. The window is a byte array in big-endian order, reached over the bus at the
 * IMMR base and, for a small slice around the timer, at a second address. The chip-select
 * registers stored there also carry the FPGA wait states that the board reads back for its clock.
 */
#include "SimCpu.h"

#include "SimBoardMap.h"

namespace {
// The slice of the register window around the timer that is also seen at
// the driver's fixed address.
constexpr u32 kTimerSliceOff = 0x990;
constexpr u32 kTimerSliceSize = 0x10;
// Placed so that the counter at kTCN1 appears exactly at kTimerFixedAddr.
constexpr BusAddr kTimerSliceAddr = SimCpu::kTimerFixedAddr - (SimCpu::kTCN1 - kTimerSliceOff);
}  // namespace

SimCpu::SimCpu(int boardType, u32 waitStates)
    : m_regs(SimMap::kImmrSize, 0), m_immr(SimMap::kImmrBase | 0x2000u), m_pvr(0x00500000u), m_msr(MSR_EE) {
    SetBoardType(boardType, waitStates);
}

SimCpu::~SimCpu() { Detach(); }

void SimCpu::Attach() {
    if (m_attached) return;
    Bus::Map(SimMap::kImmrBase, SimMap::kImmrSize, this);
    Bus::Map(kTimerSliceAddr, kTimerSliceSize, this);
    Cpu::SetCore(this);
    m_attached = true;
}

void SimCpu::Detach() {
    if (!m_attached) return;
    Bus::Unmap(this);
    Cpu::SetCore(nullptr);
    m_attached = false;
}

void SimCpu::SetBoardType(int boardType, u32 waitStates) {
    // The wait states go into bits 4-7 of the option register, where FpgaWaitStates finds them: 3
    // becomes 0x30, so the register holds 0xFFFF0036. Values above 15 lose their upper bits.
    const u32 scy = (waitStates & 0xF) << 4;
    const u32 fpgaBr = SimMap::kFpgaBase | 0x801u;  // 16-bit port, valid
    const u32 fpgaOr = 0xFFFF0006u | scy;           // 64 KB window
    const u32 bootBr = 0xFE000001u, bootOr = 0xFE000004u | (3u << 4);
    const u32 otherBr = 0x00000001u, otherOr = 0xFC000004u;
    switch (boardType) {
        case 1:
            SetReg32(kBR3, fpgaBr);
            SetReg32(kOR3, fpgaOr);
            SetReg32(kBR0, bootBr);
            SetReg32(kOR0, bootOr);
            break;
        case 2:
            SetReg32(kBR0, fpgaBr);
            SetReg32(kOR0, fpgaOr);
            SetReg32(kBR3, otherBr);
            SetReg32(kOR3, otherOr);
            break;
        default:
            SetReg32(kBR0, bootBr);
            SetReg32(kOR0, bootOr);
            SetReg32(kBR3, otherBr);
            SetReg32(kOR3, otherOr);
            break;
    }
}

u32 SimCpu::Reg32(u32 offset) const {
    if (offset + 4 > m_regs.size()) return 0;
    return GetBE32(&m_regs[offset]);
}

void SimCpu::SetReg32(u32 offset, u32 value) {
    if (offset + 4 > m_regs.size()) return;
    PutBE32(&m_regs[offset], value);
}

u32 SimCpu::FpgaWaitStates(int boardType) const {
    return (Reg32(boardType == 2 ? kOR0 : kOR3) >> 4) & 0xF;
}

// Sets IMMR and PVR whole, including the bits that SprWrite treats as read-only.
void SimCpu::SetSpr(int spr, u32 value) {
    if (spr == SPR_IMMR) m_immr = value;
    else if (spr == SPR_PVR) m_pvr = value;
    else SprWrite(spr, value);
}

u32 SimCpu::ReadWindow(u32 off, int width) {
    // The timer counter: the value read, then it advances.
    if (off <= kTCN1 + 1 && off + (u32)width > kTCN1) {
        PutBE16(&m_regs[kTCN1], m_timer);
        u32 v = width == 1 ? m_regs[off] : width == 2 ? GetBE16(&m_regs[off]) : GetBE32(&m_regs[off]);
        ++m_timerReads;
        // Advancing per read lets a loop that polls the timer make progress; the count wraps at 16
        // bits.
        m_timer = (u16)(m_timer + m_timerStep);
        return v;
    }
    switch (width) {
        case 1: return m_regs[off];
        case 2: return GetBE16(&m_regs[off]);
        default: return GetBE32(&m_regs[off]);
    }
}

u32 SimCpu::BusRead(BusAddr addr, int width) {
    u32 off = addr - SimMap::kImmrBase;
    // The subtraction is unsigned, so an address below the slice wraps to a large value and one
    // comparison checks both ends.
    if (addr - kTimerSliceAddr < kTimerSliceSize) off = kTimerSliceOff + (addr - kTimerSliceAddr);
    return ReadWindow(off, width);
}

void SimCpu::BusWrite(BusAddr addr, int width, u32 value) {
    u32 off = addr - SimMap::kImmrBase;
    if (addr - kTimerSliceAddr < kTimerSliceSize) off = kTimerSliceOff + (addr - kTimerSliceAddr);
    switch (width) {
        case 1: m_regs[off] = (u8)value; break;
        case 2: PutBE16(&m_regs[off], (u16)value); break;
        default: PutBE32(&m_regs[off], value); break;
    }
    // Reloads the counter from the stored bytes; otherwise the next read would put the old m_timer
    // back over the written value.
    if (off <= kTCN1 + 1 && off + (u32)width > kTCN1) m_timer = GetBE16(&m_regs[kTCN1]);
}

u32 SimCpu::SprRead(int spr) {
    if (spr == SPR_IMMR) return m_immr;
    if (spr == SPR_PVR) return m_pvr;
    for (auto& s : m_sprs)
        if (s.first == spr) return s.second;
    return 0;
}

void SimCpu::SprWrite(int spr, u32 value) {
    if (spr == SPR_IMMR) {
        // Starting from 0xFF002000, writing 0x12345678 gives 0x12342000. The bus mapping does not
        // move with it.
        m_immr = (value & 0xFFFF0000u) | (m_immr & 0xFFFFu);  // part number bits are read-only
        return;
    }
    if (spr == SPR_PVR) return;  // read-only
    for (auto& s : m_sprs)
        if (s.first == spr) {
            s.second = value;
            return;
        }
    m_sprs.push_back({spr, value});
}

void SimCpu::MsrWrite(u32 value) {
    bool before = (m_msr & MSR_EE) != 0, after = (value & MSR_EE) != 0;
    m_msr = value;
    // Logs changes of the interrupt-enable bit, not every write, with the bus access count at that
    // moment, so accesses can be placed before or after the change.
    if (before != after) m_extIntLog.push_back({after, Bus::AccessCount()});
}
