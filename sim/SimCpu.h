// The simulated processor of the programmer board: its special-purpose
// registers (IMMR, PVR), the machine-state register's external-interrupt
// bit, the internal register window (memory controller BR/OR registers and
// the rest as plain settable registers) and the CPM timer-1 counter, which
// advances each time it is read. The counter is reached both inside the
// internal register window and at the fixed address the controller driver
// uses (0xFA20099C).
//
// Attach() puts the windows on the bus and installs the processor core;
// Detach() takes them off again.
#pragma once

#include <vector>

#include "platform/bus.h"
#include "platform/cpu.h"

class SimCpu : public BusDevice, public CpuCore {
public:
    // Offsets in the internal register window.
    static constexpr u32 kBR0 = 0x100, kOR0 = 0x104, kBR3 = 0x118, kOR3 = 0x11C;
    static constexpr u32 kTCN1 = 0x99C;  // CPM timer-1 counter (16 bit)
    // Where the controller driver reads the timer counter.
    static constexpr BusAddr kTimerFixedAddr = 0xFA20099C;

    struct ExtIntEvent {
        bool enabled;     // state after the change
        u64 busAccesses;  // Bus::AccessCount() at the change
    };

    // Board type 1: FPGA behind chip select 3; 2: behind chip select 0;
    // 0: neither chip select carries the FPGA window.
    explicit SimCpu(int boardType = 1, u32 waitStates = 3);
    ~SimCpu() override;

    void Attach();
    void Detach();

    // Sets BR0/OR0/BR3/OR3 for a board type with the given wait states in
    // the SCY field (bits 4-7) of the chip select's option register.
    void SetBoardType(int boardType, u32 waitStates);
    // Any 32-bit register of the internal window, by offset.
    u32 Reg32(u32 offset) const;
    void SetReg32(u32 offset, u32 value);
    // Wait states currently in the FPGA chip select's option register.
    u32 FpgaWaitStates(int boardType) const;

    void SetImmr(u32 value) { m_immr = value; }
    void SetPvr(u32 value) { m_pvr = value; }
    void SetSpr(int spr, u32 value);

    // CPM timer-1 counter: value now, and how much each read advances it.
    u16 Timer() const { return m_timer; }
    void SetTimer(u16 value) { m_timer = value; }
    void SetTimerStep(u16 step) { m_timerStep = step; }
    u64 TimerReads() const { return m_timerReads; }

    // Machine state.
    bool ExtIntEnabled() const { return (m_msr & MSR_EE) != 0; }
    void SetMsr(u32 value) { m_msr = value; }
    // Every change of the external-interrupt bit, in order.
    const std::vector<ExtIntEvent>& ExtIntLog() const { return m_extIntLog; }
    void ClearExtIntLog() { m_extIntLog.clear(); }
    // Data-cache lines flushed, by address, in order.
    std::vector<uintptr_t> flushedLines;

    // BusDevice
    u32 BusRead(BusAddr addr, int width) override;
    void BusWrite(BusAddr addr, int width, u32 value) override;
    // CpuCore
    u32 SprRead(int spr) override;
    void SprWrite(int spr, u32 value) override;
    u32 MsrRead() override { return m_msr; }
    void MsrWrite(u32 value) override;
    void DataCacheLineFlush(uintptr_t addr) override { flushedLines.push_back(addr); }

private:
    u32 ReadWindow(u32 offset, int width);

    std::vector<u8> m_regs;  // the internal register window, big-endian
    u32 m_immr;
    u32 m_pvr;
    u32 m_msr;
    std::vector<std::pair<int, u32>> m_sprs;
    u16 m_timer = 0;
    u16 m_timerStep = 1;
    u64 m_timerReads = 0;
    std::vector<ExtIntEvent> m_extIntLog;
    bool m_attached = false;
};
