// Test fixture for everything that runs on the simulated programmer board:
// a clean bus, the simulated processor (board type 1: FPGA behind chip
// select 3 at 0xFA400000), the FPGA's 64 KB register window as plain RAM
// (so a test can read and write register bits directly; tests that need the
// register-level controller model map sim/SimBoard instead and clear
// mapFpgaRam), a SimHost whose register ids and ports point into that
// window, all four DUTs active in the socket-control register, and the host
// registered with the services facade. TearDown returns the facade, the bus
// and the processor to their pristine state.
//
// A bus access to an address nobody owns is reported as a test failure
// (with the address) instead of aborting the test program; the access reads
// all ones. A test that expects such accesses installs its own handler with
// Bus::SetFaultHandler (TearDown puts the default back).
//
// Use:  class MyTest : public LmTestEnv {};  TEST_F(MyTest, ...) { ... }
// To change the set-up, set the flags in the derived fixture's constructor.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "host_link/LM_Phapi.h"
#include "platform/bus.h"
#include "platform/ose.h"
#include "sim/SimBoardMap.h"
#include "sim/SimCpu.h"
#include "sim/SimHost.h"

class LmTestEnv : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Set-up choices (set them in the derived fixture's constructor).
    bool registerHost = true;  // theLM_Phapi.LMRegisterAPI(&host) in SetUp
    bool mapFpgaRam = true;    // FPGA window as plain RAM
    int boardType = 1;         // SimCpu board type
    u32 waitStates = 3;        // SCY field of the FPGA chip select
    u16 activeDuts = 0xF;      // DUT mask written to the socket-control register

    // FPGA register window (plain RAM), by offset in the window; these do
    // not go through the bus, so they do not count as accesses.
    u16 FpgaReg16(u32 offset) const;
    void SetFpgaReg16(u32 offset, u16 value);
    u32 FpgaReg32(u32 offset) const;
    void SetFpgaReg32(u32 offset, u32 value);
    static BusAddr FpgaAddr(u32 offset) { return SimMap::kFpgaBase + offset; }
    // Accesses nobody owned since SetUp.
    static int BusFaults();

    SimHost host;
    SimCpu cpu;
    std::vector<u8> fpga = std::vector<u8>(SimMap::kFpgaSize, 0);
};
