// A whole job on the module's part, through the loader, the handshake and
// each controller path: erase, program and verify of every block on four
// sockets, with scheme "None" (so every block carries image data).
//
// The limit of a path is what the simulated devices and controller allow at
// their own timing, the four sockets in parallel and a socket's transfers
// never overlapping its own busy time (the device takes nothing while busy):
//   erase   per block the erase command, three row cycles, the confirm and a
//           status command and read at the processor bus cycle, plus tBERS;
//   program per page the program command, the address cycles, one cycle per
//           unit, the confirm, a status command and read, plus tPROG;
//   verify  per page the read command, the address cycles, the second read
//           command, plus tR and the page out: one cycle per unit on the
//           engine, a compare-port write and a data-port read per unit on
//           the processor bus.
// The processor bus cycle is (2 + wait states) x 20 ns at the board's chip
// select; the engine's is (2 + the device's wait states) x its 48 MHz clock.
//
// Counters (per job):
//   device_s, erase_s, program_s, verify_s   virtual device time measured
//   limit_s, erase_limit_s, program_limit_s, verify_limit_s   the limits
//   time_ratio, erase_ratio, program_ratio, verify_ratio      measured/limit
//   prog_acc_page, ver_acc_page   processor bus accesses per programmed and
//                 per verified page, against
//   prog_min_page, ver_min_page   the fewest the path's register sequence
//                 needs for a page:
//                 processor - the units (a write each to program; a compare
//                   write and a port read each to verify), each command and
//                   the address as a control-line set, the port writes and a
//                   clear, and the program's status read;
//                 engine - the page into the buffer RAM in 32-bit writes, the
//                   five address words, the start address, the start, one
//                   wait read and one result read;
//                 streamed - the same without the page copy, plus the page
//                   address and one stream load with its wait read;
//   cpu_s         host CPU time of the whole run (image, board, job)
//   peak_rss_mb   peak resident memory of the process (run one job per
//                 process for a figure of that job alone)
//   proc_us_page  processor bus time per programmed or verified page,
//   wait_us_page  the time per page the processor waits for the devices or
//                 the engine, and
//   cpu_us_page   host CPU time per page of the whole run.
// The second argument is the controller: 0 processor-driven, 1 accelerated
// (state machine, revision 5), 2 streaming (revision 2: program and verify
// take the image from the host's stream through the page RAM). BM_Job/256/*
// is the same job on the first 256 blocks, for quick runs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <sstream>

#include "devices/AlgoCreate.h"
#include "sim/SimFpga.h"
#include "sim/SimNand.h"
#include "tools/NandJob.h"

namespace {

enum Path { kProcessor, kAccelerated, kStreaming };

double CpuSeconds() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Limits {
    double erase, program, verify;
    double progAcc, verAcc;  // fewest bus accesses per page
};

// The limits of a job of `blocks` blocks on the path, from the device's and
// the controller's timing; busCycle is the processor bus cycle in seconds.
Limits PathLimits(Path path, u32 blocks, double busCycle) {
    const SimNandGeometry g = SimNandGeometry::X16();
    const double units = g.PageUnits(), addr = g.columnCycles + g.rowCycles;
    const double pages = (double)blocks * g.pagesPerBlock;
    const double engineCycle =
        (2.0 + HYN_H9TH4GH_MPRR_FBGA240::Params()->WaitStates) * SimFpga::kEngineClockPs * 1e-12;
    const double cycle = path == kProcessor ? busCycle : engineCycle;
    const double outCycles = path == kProcessor ? 2 * units : units;
    Limits l;
    l.erase = blocks * ((1 + g.rowCycles + 1 + 2) * busCycle + g.tBERS_ns * 1e-9);
    l.program = pages * ((1 + addr + units + 1 + 2) * cycle + g.tPROG_ns * 1e-9);
    l.verify = pages * ((1 + addr + 1 + outCycles) * cycle + g.tR_ns * 1e-9);
    const double phases = 3 + (2 + addr) + 3;  // command, address, command
    if (path == kProcessor) {
        l.progAcc = units + phases + 3 + 1;  // and the status command and read
        l.verAcc = 2 * units + phases;
    } else {
        const double copy = path == kAccelerated ? units * g.UnitBytes() / 4 : 0;
        const double engine = 5 + 1 + 1 + 1 + 1;
        const double stream = path == kStreaming ? 1 + 1 + 1 : 0;
        l.progAcc = l.verAcc = copy + engine + stream;
    }
    return l;
}

void BM_Job(benchmark::State& state) {
    const u32 blocks = (u32)state.range(0);
    const Path path = (Path)state.range(1);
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
        cfg.controller = path == kStreaming ? "streaming" : path == kAccelerated ? "accelerated" : "standard";
        std::ostringstream out;
        int code = RunJob(cfg, r, out);
        if (code != 0) state.SkipWithError("job failed");
    }
    double cpu = CpuSeconds() - cpu0;
    const double pages = (double)r.imageBlocks * SimNandGeometry::X16().pagesPerBlock;
    const double cycle = (double)r.busCyclePs * 1e-12;
    double erase = 0, prog = 0, ver = 0, progAcc = 0, verAcc = 0;
    for (const JobOpResult& o : r.ops) {
        if (o.op == "erase") erase = o.deviceTimeNs * 1e-9;
        if (o.op == "program") prog = o.deviceTimeNs * 1e-9, progAcc = (double)o.busAccesses;
        if (o.op == "verify") ver = o.deviceTimeNs * 1e-9, verAcc = (double)o.busAccesses;
    }
    const Limits l = PathLimits(path, r.imageBlocks, cycle);
    const double device = erase + prog + ver, limit = l.erase + l.program + l.verify;
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    state.counters["device_s"] = device;
    state.counters["erase_s"] = erase;
    state.counters["program_s"] = prog;
    state.counters["verify_s"] = ver;
    state.counters["limit_s"] = limit;
    state.counters["erase_limit_s"] = l.erase;
    state.counters["program_limit_s"] = l.program;
    state.counters["verify_limit_s"] = l.verify;
    state.counters["time_ratio"] = device / limit;
    state.counters["erase_ratio"] = erase / l.erase;
    state.counters["program_ratio"] = prog / l.program;
    state.counters["verify_ratio"] = ver / l.verify;
    state.counters["prog_acc_page"] = progAcc / pages;
    state.counters["prog_min_page"] = l.progAcc;
    state.counters["ver_acc_page"] = verAcc / pages;
    state.counters["ver_min_page"] = l.verAcc;
    state.counters["cpu_s"] = cpu;
    const double pv = prog + ver, acc = progAcc + verAcc;
    state.counters["proc_us_page"] = acc * cycle / (2 * pages) * 1e6;
    state.counters["wait_us_page"] = (pv - acc * cycle) / (2 * pages) * 1e6;
    state.counters["cpu_us_page"] = cpu / (2 * pages) * 1e6;
    state.counters["peak_rss_mb"] = u.ru_maxrss / 1024.0;
}

BENCHMARK(BM_Job)
    ->ArgNames({"blocks", "path"})
    ->Args({256, kProcessor})
    ->Args({256, kAccelerated})
    ->Args({256, kStreaming})
    ->Args({4096, kProcessor})
    ->Args({4096, kAccelerated})
    ->Args({4096, kStreaming})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
