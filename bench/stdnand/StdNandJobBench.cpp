// A whole job on the module's part, through the loader, the handshake and
// the processor-driven path: erase, program and verify of every block on
// four sockets, with scheme "None" (so every block carries image data).
//
// Counters (per job):
//   device_s        virtual device time of erase + program + verify
//   limit_s         the device limit, sockets in parallel: tBERS per block,
//                   per programmed page one page transfer plus tPROG, per
//                   verified page tR plus one page transfer, a transfer being
//                   one bus cycle per unit
//   time_ratio      device_s / limit_s
//   busy_limit_s    the devices' busy times alone (tBERS, tPROG, tR), the
//                   bound for a controller that moves data faster than the
//                   processor's bus, and busy_ratio = device_s / busy_limit_s
//   prog_acc_page   processor bus accesses per programmed page, and
//   prog_min_page   the minimum: one write per unit
//   ver_acc_page    bus accesses per verified page, and
//   ver_min_page    the minimum: one compare write and one port read per unit
//   cpu_s           host CPU time of the whole run (image, board, job)
//   peak_rss_mb     peak resident memory of the process
//   proc_us_page    processor bus time per programmed or verified page
//                   (its accesses times the bus cycle): on the accelerated
//                   controller this is the work done while the engine moves
//                   the page, and
//   wait_us_page    the time per page the processor waits for the devices or
//                   the engine
//   cpu_us_page     host CPU time per page of the whole run
// The second argument is the controller: 0 processor-driven, 1 accelerated
// (state machine, revision 5), 2 streaming (revision 2: program and verify
// take the image from the host's stream through the page RAM). BM_Job/256/* is the same job on the first
// 256 blocks, for quick runs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <sstream>

#include "tools/NandJob.h"

namespace {

constexpr double kUnits = 1056;
constexpr double kPagesPerBlock = 64;
constexpr double tPROG = 250e-6, tR = 25e-6, tBERS = 2e-3;

double CpuSeconds() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_Job(benchmark::State& state) {
    const u32 blocks = (u32)state.range(0);
    JobResult r;
    double cpu0 = CpuSeconds();
    for (auto _ : state) {
        JobConfig cfg;
        cfg.schemeId = 0;
        cfg.generatedBlocks = blocks;
        cfg.badGiven = true;  // no factory bad blocks: every block is programmed
        cfg.quiet = true;
        cfg.progress = false;
        cfg.options.push_back({"Check BB Marker In DataFile", "0"});
        cfg.controller = state.range(1) == 2 ? "streaming" : state.range(1) ? "accelerated" : "standard";
        std::ostringstream out;
        int code = RunJob(cfg, r, out);
        if (code != 0) state.SkipWithError("job failed");
    }
    double cpu = CpuSeconds() - cpu0;
    const double pages = (double)r.imageBlocks * kPagesPerBlock;
    const double cycle = (double)r.busCyclePs * 1e-12;
    double erase = 0, prog = 0, ver = 0, progAcc = 0, verAcc = 0;
    for (const JobOpResult& o : r.ops) {
        if (o.op == "erase") erase = o.deviceTimeNs * 1e-9;
        if (o.op == "program") prog = o.deviceTimeNs * 1e-9, progAcc = (double)o.busAccesses;
        if (o.op == "verify") ver = o.deviceTimeNs * 1e-9, verAcc = (double)o.busAccesses;
    }
    const double limit = 4096 * tBERS + pages * (kUnits * cycle + tPROG) + pages * (tR + kUnits * cycle);
    const double device = erase + prog + ver;
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    state.counters["device_s"] = device;
    state.counters["erase_s"] = erase;
    state.counters["program_s"] = prog;
    state.counters["verify_s"] = ver;
    state.counters["limit_s"] = limit;
    state.counters["time_ratio"] = device / limit;
    const double busy = 4096 * tBERS + pages * (tPROG + tR);
    state.counters["busy_limit_s"] = busy;
    state.counters["busy_ratio"] = device / busy;
    state.counters["prog_acc_page"] = progAcc / pages;
    state.counters["prog_min_page"] = kUnits;
    state.counters["ver_acc_page"] = verAcc / pages;
    state.counters["ver_min_page"] = 2 * kUnits;
    state.counters["cpu_s"] = cpu;
    const double pv = prog + ver, acc = progAcc + verAcc;
    state.counters["proc_us_page"] = acc * cycle / (2 * pages) * 1e6;
    state.counters["wait_us_page"] = (pv - acc * cycle) / (2 * pages) * 1e6;
    state.counters["cpu_us_page"] = cpu / (2 * pages) * 1e6;
    state.counters["peak_rss_mb"] = u.ru_maxrss / 1024.0;
}

BENCHMARK(BM_Job)
    ->ArgNames({"blocks", "accel"})
    ->Args({256, 0})
    ->Args({256, 1})
    ->Args({256, 2})
    ->Args({4096, 0})
    ->Args({4096, 1})
    ->Args({4096, 2})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
