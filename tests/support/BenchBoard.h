// Set-up shared by the benchmarks that run schemes on the simulated board:
// the processor (board type 1, 3 wait states) and the FPGA's register window
// as plain RAM with all four DUTs active, and a SimHost registered with the
// services facade, as the scheme tests set them up. The destructor returns
// the facade, the processor and the bus to their pristine state.
#pragma once

#include <vector>

#include "host_link/LM_Phapi.h"
#include "platform/bus.h"
#include "platform/loader.h"
#include "sim/SimBoardMap.h"
#include "sim/SimCpu.h"
#include "sim/SimHost.h"
#include "tests/support/SchemeFixture.h"

struct BenchBoard {
    SimHost host;
    SimCpu cpu;
    std::vector<u8> fpga = std::vector<u8>(SimMap::kFpgaSize, 0);
    BenchBoard() {
        Bus::Reset();
        LmLoadStateRestore();
        cpu.SetBoardType(1, 3);
        cpu.Attach();
        Bus::MapRam(SimMap::kFpgaBase, SimMap::kFpgaSize, fpga.data());
        PutBE16(&fpga[SimMap::kSktCtrl], 0xF000);
        host.ConfigureBoardAddresses();
        theLM_Phapi.LMRegisterAPI(&host);
    }
    ~BenchBoard() {
        LmLoadStateRestore();
        cpu.Detach();
        Bus::Reset();
    }
    BenchBoard(const BenchBoard&) = delete;
    BenchBoard& operator=(const BenchBoard&) = delete;
};

// 80 listed bad blocks per DUT, spread over a 4096-block device differently
// per DUT (some of them in the reserve at the top).
inline BadLists BenchBadLists() {
    BadLists bad;
    for (u32 d = 0; d < 4; ++d)
        for (u32 i = 0; i < 80; ++i) bad[d].push_back(1 + i * 51 + d * 7);
    return bad;
}
