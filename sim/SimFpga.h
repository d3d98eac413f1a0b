// Register-level model of the programmer's FPGA NAND controller, attached to
// the bus layer at the board's addresses (sim/SimBoardMap.h).
//
// Data path, as the driver and the algorithm use it:
// - a write to the all-socket data port is one bus cycle on every active DUT
//   (socket-control bits 12-15): a command cycle while the CLE line is high
//   in the NAND control register, an address cycle while ALE is high, else
//   a data cycle. A DUT whose strobe bit (strobe register bit k) is set gets
//   its own write-data register instead of the value written;
// - a read of the all-socket data port is one read cycle on every active
//   DUT, compared with the compare port's value under the compare-mask port
//   (mask bits set = not compared); the value read is the mismatch mask, bit
//   0 = DUT 1. With address-mode bit 0x8 each DUT is compared with its own
//   write-data register instead. Each DUT's unit is latched in its read-back
//   register;
// - compare and compare-mask port writes only latch; the read-back registers
//   never clock a device;
// - the single-socket port makes a cycle on the read DUT (socket-control bits
//   8-9) only and returns its unit;
// - a socket without a device leaves the data bus as it was last driven;
// - in legacy mode, a data-port access while the data-pin strobe is on
//   (oscillator-control bit 0x40 with NAND-control bit 0x40) only drives or
//   samples the data pins: no device sees a cycle.
//
// State machine (accelerated and streaming variants): a start (control bit
// 0x100 program, 0x200/0x400 compare) runs the whole page on every active
// DUT from address set 1 or 2 and buffer 1 or 2 (start-register bit
// 0x20000000; the streaming variant takes the data from the page RAM at the
// page-address register). It needs the switch masks set (the engine owns the
// control lines only then). A read of the control register while it runs is
// the processor waiting: the clock moves to the engine's end. Afterwards the
// control register's bits 4-7 flag DUTs that stayed busy past the engine's
// time-out or whose program status failed (or, with interleaved verify,
// configuration bit 0x20, whose page read back differently); a compare
// leaves mismatching DUTs
// in bits 0-3 and time-outs in bits 4-7 of the compare-result register and
// the bit errors per DUT (saturating at 15) in the bit-error register. The
// reset bit clears all of them.
//
// Variants: standard, x16 TSOP, accelerated (state machine, revisions), and
// streaming (state machine with page RAM and mass-storage engine). A test
// picks one with SetVariant, or writes any raw version value.
#pragma once

#include <functional>
#include <vector>

#include "platform/bus.h"
#include "sim/SimBoardMap.h"
#include "sim/SimNand.h"

enum class SimFpgaVariant { Standard, TsopX16, Accelerated, Streaming };

// Buffer RAMs of the model.
enum class SimFpgaRam { Bram1, AddrRam, Bram3, PageRam };

class SimFpga : public BusDevice {
public:
    // The state machine's clock (48 MHz), in picoseconds per tick.
    static constexpr u64 kEngineClockPs = 20833;

    explicit SimFpga(SimNandClock* clock);
    ~SimFpga() override;

    // Variant and revision: standard 0x0012, x16 TSOP 0xF019, accelerated
    // 0xF111 with the revision in the top byte, streaming 0xF112 with the
    // streaming revision in the top byte. Remaps the RAMs.
    void SetVariant(SimFpgaVariant v, u8 revision);
    // Any raw version register value (the RAMs follow the nearest variant).
    void SetVersionRegister(u32 raw);
    SimFpgaVariant Variant() const { return m_variant; }
    u8 Revision() const { return m_revision; }
    bool HasEngine() const { return m_variant == SimFpgaVariant::Accelerated || m_variant == SimFpgaVariant::Streaming; }

    void AttachDevice(int dut, SimNand* dev);  // dut 0..3; null = empty socket
    SimNand* Device(int dut) const { return m_dev[dut & 3]; }
    // Which NAND control register bits drive the devices' ALE and CLE (the
    // address lines the socket adapter wires them to). Legacy mode (address
    // mode bit 4) uses 0x20 and 0x10.
    void SetControlLines(u32 aleMask, u32 cleMask) { m_aleMask = aleMask; m_cleMask = cleMask; }

    // Attach to / detach from the bus.
    void Map();
    void Unmap();

    // ---- BusDevice ----
    u32 BusRead(BusAddr addr, int width) override;
    void BusWrite(BusAddr addr, int width, u32 value) override;
    // Blocks on the data ports: the first access as a single one, the rest
    // in one run per device where every socket takes them as plain page
    // data, else one by one.
    void BusWriteBlock16(BusAddr port, const u8* src, u32 n, bool wide) override;
    void BusReadBlock16(BusAddr port, u8* dst, u32 n, bool wide) override;
    u32 BusCompareBlock16(BusAddr comparePort, BusAddr dataPort, const u8* src, u32 n, bool wide,
                          u16& mismatch) override;

    // ---- inspection ----
    // Raw register by window offset (mass-storage registers: address minus
    // the window base, e.g. 0x400218).
    u32 Reg(u32 offset) const;
    void SetReg(u32 offset, u32 value);     // raw register write, no side effects
    u16 ActiveDutMask() const { return (u16)((m_sktCtrl >> 12) & 0xF); }
    void SetActiveDutMask(u16 mask);        // socket-control bits 12-15
    u8* Ram(SimFpgaRam r);
    u32 RamSize(SimFpgaRam r) const;

    // ---- fault injection ----
    // Reads of the register at `offset` (from the window base; the
    // mass-storage registers at their address minus the window base, e.g.
    // 0x400218) return bits in `mask`
    // as in `value`, from read number `skip` (0 = the next) for `count`
    // reads (~0 = for ever).
    void SetRegisterReadFault(u32 offset, u32 mask, u32 value, u64 skip = 0, u64 count = ~0ull);
    // A RAM bit stuck at `high` in every byte at byteOffset modulo `stride`
    // (stride 0: only that byte). The RAM is then served by a slower device.
    void SetRamStuckBit(SimFpgaRam r, u32 byteOffset, u8 mask, bool high, u32 stride = 0);
    void ClearFaults();
    // The state machine starts but never finishes (busy stays set).
    void SetEngineNeverFinishes(bool on) { m_engineStuck = on; }
    // The mass-storage engine stays busy, or reports these error bits
    // (0x800, 0x1000, 0x2000) after every load.
    void SetMassStorageStuck(bool on) { m_msStuck = on; }
    void SetMassStorageError(u32 bits) { m_msErrorBits = bits & 0x3800; }
    // Engine time-out for a device that stays busy, in nanoseconds.
    void SetEngineBusyTimeoutNs(u64 ns) { m_engineTimeoutPs = ns * 1000; }

    // Called before each data-port cycle and engine start, so the clock
    // charges bus cycles with the chip select's present wait states.
    std::function<void()> waitStatesSource;

    // ---- streaming source ----
    // The mass-storage engine reads the host's image stream through this
    // (position in bytes, destination, length); the cursor moves by 512 per
    // sector. When the host positions its stream (StreamMoved: a seek or an
    // advance; and at start) the engine first preloads 16 sectors (0x2000
    // bytes) from that position into the page-RAM half that the current-
    // buffer bit (control 0x4000) names, at the next write of the fill-
    // address register; the bit alternates with every new position. Loads
    // then go on from the stream position after the preload.
    std::function<void(u64 pos, u8* dst, u32 len)> streamRead;
    void StreamMoved(u64 pos);
    u64 StreamCursor() const { return m_streamCursor; }

    // ---- counters ----
    struct Counters {
        u64 gangWrites = 0, gangReads = 0, singleWrites = 0, singleReads = 0;
        u64 engineStarts = 0, engineUnits = 0, sectorsLoaded = 0;
    } counters;

private:
    struct RegFault { u32 offset; u32 mask; u32 value; u64 skip; u64 count; u64 seen; };
    struct RamFault { SimFpgaRam ram; u32 offset; u8 mask; bool high; u32 stride; };
    class RamDevice;

    void MapRams();
    void UnmapRams();
    u32 ReadReg(u32 off, int width);
    void WriteReg(u32 off, int width, u32 value);
    u32 Reg32(u32 off) const;
    void SetReg32(u32 off, u32 v);
    u32 ApplyReadFaults(u32 off, u32 v);
    bool Legacy() const { return (m_addrMode & 0x110) != 0; }
    u32 AleMask() const { return Legacy() ? 0x20 : m_aleMask; }
    u32 CleMask() const { return Legacy() ? 0x10 : m_cleMask; }
    // Legacy data-pin access: oscillator-control bit 0x40 (the data-pin
    // strobe) with NAND-control bit 0x40 set.
    bool DataPinAccess() const { return Legacy() && (Reg32(SimMap::kOscCtrl) & 0x40) && (Reg32(SimMap::kNandCtrl) & 0x40); }
    void GangWrite(u16 value);
    u16 GangRead();
    void SingleWrite(u16 value);
    u16 SingleRead();
    // True when the next n cycles on every active DUT are plain page data
    // (data in when `in`, else data out), with no strobe, control line,
    // data-pin or read-fault case to model unit by unit; out[k] then points
    // at the units a present DUT k gives.
    bool GangRun(u32 n, bool in, const u8* out[4]);
    void DeviceCycleWrite(int dut, u16 unit);
    void WaitReady(int dut);
    // State machine.
    void WriteSmCtrl(u32 v);
    void EngineRun(bool program, bool compare);
    bool EngineBusyNow();
    u8* EngineBuffer(bool second, u32& size);
    // Mass-storage engine.
    void WriteMsCtrl(u32 v);
    void MsLoad(u32 sectors);
    void MsPreload();

    SimNandClock* m_clock;
    SimNand* m_dev[4] = {nullptr, nullptr, nullptr, nullptr};
    SimFpgaVariant m_variant = SimFpgaVariant::Accelerated;
    u8 m_revision = 5;
    u32 m_version = 0;
    bool m_mapped = false;
    u32 m_aleMask = 0x10000000, m_cleMask = 0x20000000;

    // 16-bit registers and ports.
    u16 m_mode = 0, m_sktCtrl = 0xF000, m_strobe = 0, m_scope = 0, m_pinCtrl = 0, m_addrMode = 0;
    u16 m_wdata[4] = {0, 0, 0, 0}, m_rdata[4] = {0, 0, 0, 0};
    u16 m_compare = 0, m_compareMask = 0, m_busHold = 0;
    // 32-bit registers by offset (window offsets below kRegWindowUsed).
    std::vector<u32> m_regs32;
    // RAMs.
    std::vector<u8> m_bram1, m_addrRam, m_bram3, m_pageRam;
    std::vector<RegFault> m_regFaults;
    std::vector<RamFault> m_ramFaults;
    std::vector<RamDevice*> m_ramDevices;
    // Engine state.
    u64 m_engineDonePs = 0;
    bool m_engineRunning = false;
    bool m_engineStuck = false;
    u64 m_engineTimeoutPs = 50000000000ull;  // 50 ms
    // Mass-storage state.
    bool m_msStuck = false;
    u32 m_msErrorBits = 0;
    u32 m_msFill = 0;  // engine fill address in the page RAM (bytes)
    u64 m_streamCursor = 0;
    u32 m_msCtrl = 0, m_msStatus = 0;
    bool m_preloadPending = true;
    u32 m_curBuf = 0;
    u32 m_msRegs[SimMap::kMsRegsSize / 4] = {};
};
