// The whole simulated programmer: the host's services object, the processor
// (IMMR window with the chip selects and the CPM timer), the FPGA NAND
// controller and a NAND device in each of the four sockets, all attached to
// the bus layer at the board's addresses, with the host's register-address
// service and ports pointing at the controller.
//
// One board at a time: the constructor attaches everything, the destructor
// detaches it. Typical use:
//
//   SimBoardConfig cfg;                       // accelerated rev 5, x16 4096 blocks
//   cfg.variant = SimFpgaVariant::Streaming; cfg.revision = 2;
//   cfg.geometry = SimNandGeometry::Large8(32);
//   SimBoard board(cfg);
//   board.dut(1).PlaceBadBlockMark(7);        // DUT 2, block 7
//   board.dut(2).FailProgramPage(3, 5);       // DUT 3
//   ... run the module against board.host ...
//   board.dut(0).Page(0, 0); board.NowNs(); board.DumpDevice(0, "dut1.bin");
#pragma once

#include <memory>
#include <string>

#include "sim/SimFpga.h"
#include "sim/SimHost.h"
#include "sim/SimNand.h"

class SimBoard;
class SimCpu;

// The host as it sits on the board: parking, resuming and failing a socket
// also edit the controller's active-DUT bits (socket-control bits 12-15),
// stream seeks and advances move the mass-storage engine's cursor, and the
// write-protect pin reaches the devices. Devices start unprotected.
class SimBoardHost : public SimHost {
public:
    explicit SimBoardHost(SimBoard* board) : m_board(board) {}
    void SocketStateSet(int state, u16 socket) override;
    int DutFail(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u32 address, u16 expected) override;
    int StreamControl(int mode, u64* a, u64* b, u64* c) override;
    // The write-protect pin (12) drives every device's WP input: low
    // protects (programs and erases fail, status bit 7 clear), high releases.
    int PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) override;
    // A failed DUT is taken out of the active mask (default on).
    bool removeFailedDuts = true;
    // DUTs taken out by DutFail (bit 0 = DUT 1).
    u8 failedDuts = 0;

private:
    SimBoard* m_board;
};

struct SimBoardConfig {
    SimFpgaVariant variant = SimFpgaVariant::Accelerated;
    u8 revision = 5;
    SimNandGeometry geometry = SimNandGeometry::X16();
    u8 presentDuts = 0x0F;     // sockets holding a device
    u8 activeDuts = 0x0F;      // socket-control bits 12-15 at start
    u32 waitStates = 3;        // FPGA chip select SCY field (OR3 bits 4-7)
    // Pins the device's ALE and CLE are wired to (address lines).
    PIN_NAME_E alePin = 0xBC;
    PIN_NAME_E clePin = 0xBD;
};

class SimBoard {
public:
    explicit SimBoard(const SimBoardConfig& cfg = SimBoardConfig());
    ~SimBoard();
    SimBoard(const SimBoard&) = delete;
    SimBoard& operator=(const SimBoard&) = delete;

    SimNandClock clock;
    SimFpga fpga;
    SimBoardHost host;

    // DUT k (0..3 = DUT 1..4; socket 4 - k).
    SimNand& dut(int k) { return *m_duts[k & 3]; }
    const SimBoardConfig& config() const { return m_cfg; }

    // Controller variant and revision (the RAMs follow).
    void SetVariant(SimFpgaVariant v, u8 revision) { fpga.SetVariant(v, revision); }
    // The same geometry in all four sockets (erases them).
    void SetGeometry(const SimNandGeometry& g);
    void SetActiveDuts(u8 mask) { fpga.SetActiveDutMask(mask); }
    // Virtual time since construction (or ResetClock).
    u64 NowNs() { return clock.NowNs(); }
    void ResetClock() { clock.Reset(); }
    // Socket k's contents: every page, main then spare, units high byte first.
    bool DumpDevice(int k, const std::string& path) const { return m_duts[k & 3]->DumpToFile(path); }
    SimCpu* cpu() { return m_cpu.get(); }

    // Folds the FPGA chip select's wait states (OR3) into the clock.
    void SyncWaitStates();

private:
    SimBoardConfig m_cfg;
    std::unique_ptr<SimNand> m_duts[4];
    std::unique_ptr<SimCpu> m_cpu;
};
