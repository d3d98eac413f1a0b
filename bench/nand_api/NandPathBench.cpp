// One page written and compared on four sockets through each data path of the
// controller driver, on the simulated programmer:
//   processor  - command/address cycles, DataWriteBuff16, DataCompareBuff16;
//   engine     - CopyData2BRAM and the state machine's program and compare;
//   streaming  - the mass-storage engine loads the page from the host's
//                stream, the state machine programs and compares it from the
//                page RAM.
// Counters per page: bus accesses of the processor and virtual device time,
// each with the minimum the page size and bus width allow and the ratio:
//   accesses: processor path 2 per unit (one write, one read of the 16-bit
//             port); engine path the page twice through the 32-bit bus into
//             the buffer RAM; streaming path none (its figure is absolute);
//   time:     tPROG + tR + two page transfers at the path's bus cycle.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "host_link/LM_Phapi.h"
#include "nand_api/NANDHardwareAPI.h"
#include "platform/bus.h"
#include "platform/cpu.h"
#include "platform/loader.h"
#include "platform/ose.h"
#include "sim/SimBoard.h"

namespace {

enum Path { kProcessor, kEngine, kStreaming };

struct Rig {
    std::unique_ptr<SimBoard> board;
    NANDHardwareAPI* api = nullptr;
    std::vector<u8> page;
    u64 fill = 0, rd = 0, base = 0;  // streaming: fill level, page position

    explicit Rig(Path path) {
        Bus::Reset();
        LmLoadStateRestore();
        SimBoardConfig cfg;
        cfg.variant = path == kStreaming ? SimFpgaVariant::Streaming : SimFpgaVariant::Accelerated;
        cfg.revision = path == kStreaming ? 2 : 5;
        cfg.geometry = SimNandGeometry::X16(16);
        board.reset(new SimBoard(cfg));
        theLM_Phapi.LMRegisterAPI(&board->host);
        api = NANDHardwareAPI::CreateObj();
        api->Initialize(&board->host, false);
        NAND_API_PARMS p;
        std::memset(&p, 0, sizeof p);
        p.PageSize = 1056;
        p.NumAddrBytes = 5;
        p.DataWidth = 16;
        p.TwoByteReadCmd = 1;
        api->SetFPGADefaults();
        api->SM_InitNandParameters(&p);
        api->InitPins(8, 10, 0xBB, 0xBC, 0xBD);
        page.resize(2112);
        for (size_t i = 0; i < page.size(); ++i) page[i] = (u8)(i * 13 + 1);
        // The host's stream: the same page over and over.
        std::vector<u8> image;
        for (int i = 0; i < 64; ++i) image.insert(image.end(), page.begin(), page.end());
        board->host.SetImage(image);
        if (path == kStreaming) Seek();
        IoWrite16(board->host.CompareMaskPortGet(), 0);
    }
    // As the streamed pass positions itself: the first 0x2000 bytes are
    // preloaded into the current half, sectors are requested after them.
    void Seek() {
        board->host.streamPos = 0;
        board->fpga.StreamMoved(0);
        api->SD_MassStorageWaitDone();
        fill = 0x2000;
        rd = 0;
        if (api->TS_MassStorageGetCurrentBRAMBuffer() == 1) {
            fill += 0x2000;
            rd += 0x2000;
        }
        api->TS_MassStorageSetAddrWrapMode(1);
        api->TS_MassStorageSetBRAMAddr((u32)fill);
        base = rd;
    }
    ~Rig() {
        api->DeleteObj();
        board.reset();
        LmLoadStateRestore();
        Cpu::SetCore(nullptr);
        Bus::Reset();
    }
    void Cmd(u8 c) {
        api->SetCLE(true);
        IoWrite16(api->m_gang_port_p, c);
        api->SetCLE(false);
    }
    void Addr(u32 row) {
        const u16 z[4] = {0, 0, 0, 0};
        api->AddrWriteSet(z);
        api->AddrWriteSet(z);
        for (int b = 0; b < 3; ++b) {
            u16 a = (u16)((row >> (8 * b)) & 0xFF);
            const u16 v[4] = {a, a, a, a};
            api->AddrWriteSet(v);
        }
    }
    bool StatusOk() {
        Cmd(0x70);
        IoWrite16(api->m_compare_port_p, 0xC0);
        IoWrite16(board->host.CompareMaskPortGet(), (u16)~0xC1);
        bool ok = IoRead16(api->m_gang_port_p) == 0;
        IoWrite16(board->host.CompareMaskPortGet(), 0);
        return ok;
    }
    static void SmAddr(u32 row, u32 out[5]) {
        out[0] = out[1] = 0;
        for (int b = 0; b < 3; ++b) out[2 + b] = ((row >> (8 * b)) & 0xFF) * 0x01010101u;
    }

    // One page written and compared on the four sockets; false on a mismatch.
    bool Run(Path path, u32 row) {
        if (path == kProcessor) {
            Cmd(0x80);
            Addr(row);
            api->DataWriteBuff16(page.data(), 1056);
            Cmd(0x10);
            if (!StatusOk()) return false;
            Cmd(0x00);
            Addr(row);
            Cmd(0x30);
            StatusOk();
            Cmd(0x00);
            return api->DataCompareBuff16(page.data(), 1056) == 0;
        }
        u32 addr[5];
        SmAddr(row, addr);
        api->SM_Clear();
        api->SM_SetSwitchMask(2, path == kEngine ? 1 : 0);
        api->SM_SetNandAddr(addr, false);
        u8 r;
        if (path == kEngine) {
            api->CopyData2BRAM(page.data(), false, 2112);
            api->SM_DataWriteBuff8(1056, false);
            r = api->SM_ProgData_GetResult();
            api->CopyData2BRAM(page.data(), true, 2112);
            api->SM_SetNandAddr(addr, true);
            api->SM_DataCompareBuff8(1056, true, true);
            r |= api->SM_VerData_GetResult();
        } else {
            // Whole sectors are requested as the page's end passes the fill
            // level, as the streamed pass does.
            const u64 need = rd + 2112;
            if (fill < need) {
                int n = (int)((need - fill + 511) / 512);
                api->SD_MassStorageWaitDone();
                api->SD_MassStorageLoad(n);
                fill += 512u * n;
            }
            api->SD_MassStorageWaitDone();
            api->TS_StartOp(AlgorithmTypes::PROGRAM, 1056, (u32)rd, true, true, false);
            r = api->SM_ProgData_GetResult();
            api->TS_StartOp(AlgorithmTypes::VERIFY, 1056, (u32)rd, true, false, false);
            r |= api->SM_VerData_GetResult();
            rd += 2112;
        }
        api->SM_ResetSwitchMask();
        return r == 0;
    }
};

void PagePath(benchmark::State& state) {
    const Path path = (Path)state.range(0);
    Rig rig(path);
    SimBoard& b = *rig.board;
    const SimNandGeometry& g = b.dut(0).Geometry();
    const u32 units = g.PageUnits();
    u64 accesses = 0, ps = 0, pages = 0;
    u32 row = 0;
    for (auto _ : state) {
        for (int k = 0; k < 4; ++k) b.dut(k).EraseAll();
        if (path == kStreaming && rig.rd - rig.base >= 60 * 2112u) {  // rewind (not counted)
            state.PauseTiming();
            rig.Seek();
            state.ResumeTiming();
        }
        u64 a0 = Bus::AccessCount(), t0 = b.clock.NowPs();
        bool ok = rig.Run(path, row);
        accesses += Bus::AccessCount() - a0;
        ps += b.clock.NowPs() - t0;
        ++pages;
        row = (row + 1) % (g.blocks * g.pagesPerBlock);
        if (!ok) state.SkipWithError("page did not compare");
    }
    // Minimum per path.
    const double busCyclePs = (double)b.clock.BusCyclePs();
    const double engineCyclePs = 2 * 20833.0;  // wait states 0 at 48 MHz
    double minAccesses = path == kProcessor ? 2.0 * units : path == kEngine ? 2.0 * (units * 2 / 4) : 0.0;
    double cycle = path == kProcessor ? busCyclePs : engineCyclePs;
    double minPs = (double)(g.tPROG_ns + g.tR_ns) * 1000.0 + 2.0 * units * cycle;
    double perPageAcc = (double)accesses / (double)pages;
    double perPagePs = (double)ps / (double)pages;
    state.counters["bus_accesses"] = perPageAcc;
    state.counters["min_accesses"] = minAccesses;
    state.counters["access_ratio"] = minAccesses > 0 ? perPageAcc / minAccesses : 0.0;
    state.counters["virtual_us"] = perPagePs / 1e6;
    state.counters["min_us"] = minPs / 1e6;
    state.counters["time_ratio"] = perPagePs / minPs;
}

BENCHMARK(PagePath)->Arg(kProcessor)->Arg(kEngine)->Arg(kStreaming)->ArgName("path")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
