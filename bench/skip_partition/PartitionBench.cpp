// Partition maps on the module's device (4096 blocks, 80 listed bad blocks
// per DUT, 1024 + 32 words): MapBlocks of the QMP scheme over 16
// partitions and of the SMP scheme over 28, and one translation of every
// block.
#include <benchmark/benchmark.h>

#include <string>

#include "bbm_schemes/skip_partition/BBMgr_QualcommMPF.h"
#include "bbm_schemes/skip_partition/BBMgr_SkipMPF.h"
#include "host_link/LM_Phapi.h"
#include "platform/bus.h"
#include "sim/SimBoardMap.h"
#include "sim/SimCpu.h"
#include "tests/support/LmTestEnv.h"
#include "tests/support/SchemeFixture.h"

namespace {

const SchemeGeometry kGeo{"x16_4096", 4096, 4096, 64, 80, 1024, 32, 16};

// The simulated board's processor and FPGA window with the host registered,
// as the tests set them up.
struct Board {
    SimHost host;
    SimCpu cpu;
    std::vector<u8> fpga = std::vector<u8>(SimMap::kFpgaSize, 0);
    Board() {
        Bus::Reset();
        LM_Phapi::ResetForTests();
        cpu.SetBoardType(1, 3);
        cpu.Attach();
        Bus::MapRam(SimMap::kFpgaBase, SimMap::kFpgaSize, fpga.data());
        PutBE16(&fpga[SimMap::kSktCtrl], 0xF000);
        host.ConfigureBoardAddresses();
        theLM_Phapi.LMRegisterAPI(&host);
    }
    ~Board() {
        LM_Phapi::ResetForTests();
        cpu.Detach();
        Bus::Reset();
    }
};

// 80 bad blocks per DUT, spread over the device differently per DUT.
BadLists Bad() {
    BadLists bad;
    for (u32 d = 0; d < 4; ++d)
        for (u32 i = 0; i < 80; ++i) bad[d].push_back(1 + i * 51 + d * 7);
    return bad;
}

void SetQmp(SimHost& host) {
    for (u32 n = 1; n <= 16; ++n) {
        const std::string base = "QMP Partition " + std::to_string(n) + " ";
        host.SetOption(base + "Start", (n - 1) * 256);
        host.SetOption(base + "End", (n - 1) * 256 + 255);
        host.SetOption(base + "Length", 240);
    }
}

void SetSmp(SimHost& host) {
    host.SetOption("SMP Partition Number", 28);
    for (u32 n = 1; n <= 28; ++n) {
        const std::string base = "SMP Partition " + std::to_string(n) + " ";
        host.SetOption(base + "Start", (n - 1) * 146 * 64);
        host.SetOption(base + "End", ((n - 1) * 146 + 145) * 64 + 63);
        host.SetOption(base + "Length", 136 * 64);
    }
}

void BM_QmpMapBlocks(benchmark::State& state) {
    Board board;
    SchemeFixture fx(board.host, kGeo);
    SetQmp(board.host);
    fx.Build(26);
    fx.PowerUp(Bad());
    auto* s = static_cast<BBMgr_QualcommMPF*>(fx.scheme());
    for (auto _ : state) s->MapBlocks();
}
BENCHMARK(BM_QmpMapBlocks)->Unit(benchmark::kMillisecond);

void BM_SmpMapBlocks(benchmark::State& state) {
    Board board;
    SchemeFixture fx(board.host, kGeo);
    SetSmp(board.host);
    fx.Build(66);
    fx.PowerUp(Bad());
    auto* s = static_cast<BBMgr_SkipMPF*>(fx.scheme());
    for (auto _ : state) s->MapBlocks();
}
BENCHMARK(BM_SmpMapBlocks)->Unit(benchmark::kMillisecond);

void BM_QmpTranslateAll(benchmark::State& state) {
    Board board;
    SchemeFixture fx(board.host, kGeo);
    SetQmp(board.host);
    fx.Build(26);
    fx.PowerUp(Bad());
    u32 phys[4];
    for (auto _ : state)
        for (u32 b = 0; b < 4096; ++b) {
            fx.scheme()->BlockNumTranslate(b, phys);
            benchmark::DoNotOptimize(phys);
        }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_QmpTranslateAll)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
