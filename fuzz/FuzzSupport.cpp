/*
 * Runs the parts common to the fuzz targets: seed output at startup, setup and teardown of the
 * simulated programmer, and the abort on a broken property. libFuzzer calls the initializer once,
 * before any input. Bus, module data and processor core are process-wide and outlive an input, so
 * FuzzBoard resets them around each board, and two boards must not be alive together.
 */
#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host_link/LM_Phapi.h"
#include "platform/bus.h"
#include "platform/cpu.h"
#include "platform/loader.h"
#include "platform/ose.h"

namespace {
// Writes FuzzSeeds' inputs as DIR/seed-NNN.
int WriteSeeds(const std::string& dir) {
    std::vector<Bytes> seeds;
    FuzzSeeds(seeds);
    for (size_t i = 0; i < seeds.size(); ++i) {
        char name[32];
        // The width is a minimum: seed 7 gives seed-007, seed 1000 gives seed-1000, and 20 digits
        // still fit in name.
        std::snprintf(name, sizeof name, "/seed-%03zu", i);
        const std::string path = dir + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(seeds[i].data(), 1, seeds[i].size(), f) != seeds[i].size() ||
            std::fclose(f) != 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::printf("%zu seeds written to %s\n", seeds.size(), dir.c_str());
    return 0;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static const char kFlag[] = "-write_seeds=";
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], kFlag, sizeof kFlag - 1) == 0)
            std::exit(WriteSeeds((*argv)[i] + sizeof kFlag - 1));
    return 0;
}

FuzzBoard::FuzzBoard(const SimBoardConfig& cfg, bool registerHost) {
    Bus::Reset();
    LmLoadStateRestore();
    RamlogClear();
    m_board = std::make_unique<SimBoard>(cfg);
    if (registerHost) theLM_Phapi.LMRegisterAPI(&m_board->host);
}

FuzzBoard::~FuzzBoard() {
    // The board goes first, while the bus and core it was built on are still in place.
    m_board.reset();
    LmLoadStateRestore();
    Cpu::SetCore(nullptr);
    Bus::Reset();
    OseDrainQueue();
}

// FuzzJob pairs names with values by index, so this order fixes which input word sets which
// option; n = 2 with style gives eight names.
std::vector<std::string> QmpPartitionOptions(u32 n, bool withStyle) {
    std::vector<std::string> names;
    for (u32 p = 1; p <= n; ++p) {
        const std::string base = "QMP Partition " + std::to_string(p) + " ";
        for (const char* f : {"Start", "End", "Length"}) names.push_back(base + f);
        if (withStyle) names.push_back(base + "Style");
    }
    return names;
}

void ClearQmpPartitions(SimHost& host) {
    for (u32 n = 1; n <= 16; ++n)
        for (const char* f : {"Start", "End", "Length"})
            host.SetOption("QMP Partition " + std::to_string(n) + " " + f, 0xFFFFFFFFu);
}

void FuzzFail(const std::string& what) {
    std::fprintf(stderr, "fuzz property broken: %s\n", what.c_str());
    std::abort();
}
