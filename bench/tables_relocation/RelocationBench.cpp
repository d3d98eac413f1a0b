// The relocation-table, replacement-map and table-page schemes on the
// module's device (4096 blocks, 1024 + 32 words, 80 listed bad blocks per
// DUT): the detection's last step (replacements and table pages of four
// DUTs) of the relocation table with 80 reserved blocks and of the
// replacement map, and the mixed-style table page of one map block.
#include <benchmark/benchmark.h>

#include "bbm_schemes/tables/BBMgr_MixedStyleMPF.h"
#include "tests/support/BenchBoard.h"
#include "tests/support/SchemeFixture.h"

namespace {

const SchemeGeometry kGeo{"x16_4096", 4096, 8, 64, 80, 1024, 32, 16};

void Detection(benchmark::State& state, u32 id) {
    BenchBoard b;
    b.host.SetOption("MON: Number of Reserved blocks", 80);
    SchemeFixture f(b.host, kGeo);
    f.Build(id);
    const BadLists bad = BenchBadLists();
    for (auto _ : state) benchmark::DoNotOptimize(f.PowerUp(bad));
}

void BM_RelocationTableDetection(benchmark::State& state) { Detection(state, 108); }
void BM_ReplacementMapDetection(benchmark::State& state) { Detection(state, 11); }

void BM_MixedStyleTablePage(benchmark::State& state) {
    BenchBoard b;
    b.host.SetOption("QMP Partition 1 Start", 0);
    b.host.SetOption("QMP Partition 1 End", 7);
    b.host.SetOption("QMP Partition 1 Length", 8);
    b.host.SetOption("QMP Partition 1 Style", 3);
    b.host.SetOption("QMP Partition 1 maxBB", 0xFFFFFFFF);
    SchemeFixture f(b.host, kGeo);
    f.Build(156);
    f.PowerUp(BenchBadLists());
    ImagePageInfo slice = f.WholeSlice();
    b.host.SetCurrentOp(13);
    for (auto _ : state) {
        BadBlockMgr::DATA_MODE_E mode;
        u8* data[4];
        f.scheme()->PageDataGet(3, 0, mode, data, slice);
        benchmark::DoNotOptimize(data[0]);
    }
}

}  // namespace

BENCHMARK(BM_RelocationTableDetection);
BENCHMARK(BM_ReplacementMapDetection);
BENCHMARK(BM_MixedStyleTablePage);
BENCHMARK_MAIN();
