/*
 * Wires the clock, processor, FPGA controller, host and four devices into one board. The host
 * overrides run the SimHost behaviour first, then carry its effect over to the controller or the
 * devices. Two callbacks set in the constructor let the controller refresh the clock's wait states
 * from the processor's registers and fetch stream bytes from the host's image.
 */
#include "sim/SimBoard.h"

#include <algorithm>
#include <cstring>

#include "sim/SimBoardMap.h"
#include "sim/SimCpu.h"

using namespace SimMap;

// ------------------------------------------------------------- the host

void SimBoardHost::SocketStateSet(int state, u16 socket) {
    SimHost::SocketStateSet(state, socket);
    if (socket < 1 || socket > 4) return;
    // Sockets count opposite to DUT bits: socket 4 is bit 0, socket 1 is bit 3. States other than
    // parked and active leave the mask as it was, and a DUT in failedDuts stays out even when its
    // socket is set active again.
    const int dut = 4 - socket;
    u16 mask = m_board->fpga.ActiveDutMask();
    if (state == SKT_STATE_PARKED) mask &= (u16)~(1u << dut);
    if (state == SKT_STATE_ACTIVE && !(failedDuts & (1u << dut))) mask |= (u16)(1u << dut);
    m_board->fpga.SetActiveDutMask(mask);
}

int SimBoardHost::DutFail(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u32 address, u16 expected) {
    int answer = SimHost::DutFail(op, dutMask, address, expected);
    if (removeFailedDuts) {
        u8 m = dutMask & 0x0F;
        failedDuts |= m;
        m_board->fpga.SetActiveDutMask(m_board->fpga.ActiveDutMask() & (u16)~m);
        for (int k = 0; k < 4; ++k)
            if (m & (1u << k)) socketState[4 - k] = 0;
    }
    return answer;
}

int SimBoardHost::StreamControl(int mode, u64* a, u64* b, u64* c) {
    int r = SimHost::StreamControl(mode, a, b, c);
    if (r && (mode == 2 || mode == 3)) m_board->fpga.StreamMoved(streamPos);
    return r;
}

int SimBoardHost::PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) {
    int r = SimHost::PinLevelSet(pin, level, a, b);
    if (pin == 12)
        for (int k = 0; k < 4; ++k) m_board->dut(k).SetWriteProtected(level == PIN_LOW);
    return r;
}

// ------------------------------------------------------------ the board

SimBoard::SimBoard(const SimBoardConfig& cfg) : fpga(&clock), host(this), m_cfg(cfg) {
    clock.SetWaitStates(cfg.waitStates);
    m_cpu.reset(new SimCpu(1, cfg.waitStates));
    m_cpu->Attach();
    for (int k = 0; k < 4; ++k) {
        m_duts[k].reset(new SimNand(&clock, cfg.geometry));
        m_duts[k]->SetPresent((cfg.presentDuts >> k) & 1);
        fpga.AttachDevice(k, m_duts[k].get());
        for (int j = 0; j < k; ++j) m_duts[k]->ShareStorageWith(*m_duts[j]);
    }
    fpga.SetVariant(cfg.variant, cfg.revision);
    // Turns pin 0xA0 + n into mask bit n: 0xBC gives 1 << 28. A pin outside 0xA0 to 0xBF gives 0.
    auto line = [](PIN_NAME_E p) -> u32 { return (p >= 0xA0 && p <= 0xBF) ? (1u << (p - 0xA0)) : 0; };
    fpga.SetControlLines(line(cfg.alePin), line(cfg.clePin));
    fpga.SetActiveDutMask(cfg.activeDuts & 0xF);
    SimCpu* cpu = m_cpu.get();
    SimNandClock* clk = &clock;
    fpga.waitStatesSource = [cpu, clk]() { clk->SetWaitStates(cpu->FpgaWaitStates(1)); };
    fpga.streamRead = [this](u64 pos, u8* dst, u32 len) {
        // Past the image's end the stream reads erased.
        const std::vector<u8>& img = host.Image();
        // With a 100-byte image, pos 90 and len 16, 10 bytes are copied and 6 are filled with
        // 0xFF.
        const u64 have = pos < img.size() ? std::min<u64>(len, img.size() - pos) : 0;
        if (have) std::memcpy(dst, img.data() + pos, (size_t)have);
        std::memset(dst + have, 0xFF, (size_t)(len - have));
    };
    fpga.Map();

    host.ConfigureBoardAddresses();
    host.SetBlockCount(cfg.geometry.blocks);
    clock.Reset();
}

SimBoard::~SimBoard() {
    // Must come before the members are destroyed, since the bus still refers to them until then.
    fpga.Unmap();
    m_cpu->Detach();
}

void SimBoard::SetGeometry(const SimNandGeometry& g) {
    m_cfg.geometry = g;
    for (auto& d : m_duts) d->SetGeometry(g);
    host.SetBlockCount(g.blocks);
}

void SimBoard::SyncWaitStates() { clock.SetWaitStates(m_cpu->FpgaWaitStates(1)); }
