// Partition maps on the module's device (4096 blocks, 80 listed bad blocks
// per DUT, 1024 + 32 words): MapBlocks of the QMP scheme over 16
// partitions and of the SMP scheme over 28, and one translation of every
// block.
#include <benchmark/benchmark.h>

#include <string>

#include "bbm_schemes/skip_partition/BBMgr_QualcommMPF.h"
#include "bbm_schemes/skip_partition/BBMgr_SkipMPF.h"
#include "tests/support/BenchBoard.h"
#include "tests/support/SchemeFixture.h"

namespace {

const SchemeGeometry kGeo{"x16_4096", 4096, 4096, 64, 80, 1024, 32, 16};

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

// A scheme on the board, built with the given options and scheme id and
// powered up over the listed bad blocks.
struct PoweredUp {
    BenchBoard board;
    SchemeFixture fx{board.host, kGeo};
    PoweredUp(void (*setOptions)(SimHost&), u32 id) {
        setOptions(board.host);
        fx.Build(id);
        fx.PowerUp(BenchBadLists());
    }
};

void BM_QmpMapBlocks(benchmark::State& state) {
    PoweredUp p(SetQmp, 26);
    auto* s = static_cast<BBMgr_QualcommMPF*>(p.fx.scheme());
    for (auto _ : state) s->MapBlocks();
}
BENCHMARK(BM_QmpMapBlocks)->Unit(benchmark::kMillisecond);

void BM_SmpMapBlocks(benchmark::State& state) {
    PoweredUp p(SetSmp, 66);
    auto* s = static_cast<BBMgr_SkipMPF*>(p.fx.scheme());
    for (auto _ : state) s->MapBlocks();
}
BENCHMARK(BM_SmpMapBlocks)->Unit(benchmark::kMillisecond);

void BM_QmpTranslateAll(benchmark::State& state) {
    PoweredUp p(SetQmp, 26);
    u32 phys[4];
    for (auto _ : state)
        for (u32 b = 0; b < 4096; ++b) {
            p.fx.scheme()->BlockNumTranslate(b, phys);
            benchmark::DoNotOptimize(phys);
        }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_QmpTranslateAll)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
