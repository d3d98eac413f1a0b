// The processor layer and the simulated processor: special-purpose
// registers, the external-interrupt bit with its change log, the chip-select
// registers per board type, the CPM timer counter that advances as it is
// read (in the register window and at the driver's fixed address), and the
// bus fault for an address nobody owns.
#include <gtest/gtest.h>

#include <vector>

#include "platform/bus.h"
#include "platform/cpu.h"
#include "sim/SimBoardMap.h"
#include "sim/SimCpu.h"

namespace {

class CpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        Bus::Reset();
        cpu.Attach();
    }
    void TearDown() override {
        cpu.Detach();
        Bus::Reset();
    }
    SimCpu cpu;
};

TEST_F(CpuTest, SpecialPurposeRegistersComeFromTheSimulatedCore) {
    EXPECT_EQ(Cpu::ReadSPR(SPR_IMMR) & 0xFFFF0000u, SimMap::kImmrBase);
    EXPECT_EQ(Cpu::ReadSPR(SPR_PVR) >> 16, 0x0050u);
    cpu.SetPvr(0x00200000u);
    EXPECT_EQ(Cpu::ReadSPR(SPR_PVR), 0x00200000u);
    Cpu::WriteSPR(SPR_PVR, 1);  // read-only
    EXPECT_EQ(Cpu::ReadSPR(SPR_PVR), 0x00200000u);
    cpu.SetImmr(0xFA200030u);
    EXPECT_EQ(Cpu::ReadSPR(SPR_IMMR), 0xFA200030u);
    cpu.Detach();
    // Without the simulator the built-in core answers with the board defaults.
    EXPECT_EQ(Cpu::ReadSPR(SPR_IMMR) & 0xFFFF0000u, 0xFF000000u);
}

TEST_F(CpuTest, ExternalInterruptBitAndItsChangeLog) {
    EXPECT_TRUE(Cpu::ExtIntEnabled());
    u32 saved = Cpu::ExtIntDisable();
    EXPECT_FALSE(cpu.ExtIntEnabled());
    IoRead32(SimMap::kImmrBase + SimCpu::kBR3);
    u32 inner = Cpu::ExtIntDisable();  // nested: stays masked
    Cpu::ExtIntRestore(inner);
    EXPECT_FALSE(Cpu::ExtIntEnabled());
    Cpu::ExtIntRestore(saved);
    EXPECT_TRUE(Cpu::ExtIntEnabled());
    const std::vector<SimCpu::ExtIntEvent>& log = cpu.ExtIntLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_FALSE(log[0].enabled);
    EXPECT_TRUE(log[1].enabled);
    EXPECT_EQ(log[1].busAccesses - log[0].busAccesses, 1u);  // the read happened while masked
    Cpu::SetExtInt(false);
    EXPECT_FALSE(Cpu::ExtIntEnabled());
    EXPECT_EQ(cpu.ExtIntLog().size(), 3u);
}

TEST_F(CpuTest, ChipSelectsPerBoardType) {
    const BusAddr immr = Cpu::ReadSPR(SPR_IMMR) & 0xFFFF0000u;
    struct Row {
        int type;
        u32 ws;
        bool fpgaOnCs3, fpgaOnCs0;
    } rows[] = {{1, 3, true, false}, {2, 11, false, true}, {0, 0, false, false}};
    for (const Row& r : rows) {
        cpu.SetBoardType(r.type, r.ws);
        u32 br3 = IoRead32(immr + SimCpu::kBR3), br0 = IoRead32(immr + SimCpu::kBR0);
        EXPECT_EQ((br3 & 0xFFF00000u) == SimMap::kFpgaBase, r.fpgaOnCs3) << r.type;
        EXPECT_EQ((br0 & 0xFFF00000u) == SimMap::kFpgaBase, r.fpgaOnCs0) << r.type;
        if (r.type) {
            EXPECT_EQ(cpu.FpgaWaitStates(r.type), r.ws) << r.type;
        }
    }
    IoWrite32(immr + SimCpu::kOR3, 0x12345678u);
    EXPECT_EQ(cpu.Reg32(SimCpu::kOR3), 0x12345678u);
    EXPECT_EQ(IoRead16(immr + SimCpu::kOR3 + 2), 0x5678u);
}

TEST_F(CpuTest, TimerCounterAdvancesAsItIsRead) {
    cpu.SetTimer(0xFFFE);
    EXPECT_EQ(IoRead16(SimCpu::kTimerFixedAddr), 0xFFFEu);
    EXPECT_EQ(IoRead16(SimCpu::kTimerFixedAddr), 0xFFFFu);
    EXPECT_EQ(IoRead16(SimMap::kImmrBase + SimCpu::kTCN1), 0x0000u);  // wraps, same counter
    cpu.SetTimerStep(5);
    EXPECT_EQ(IoRead16(SimCpu::kTimerFixedAddr), 0x0001u);
    EXPECT_EQ(IoRead16(SimCpu::kTimerFixedAddr), 0x0006u);
    EXPECT_EQ(cpu.TimerReads(), 5u);
    IoWrite16(SimCpu::kTimerFixedAddr, 0x1234);
    EXPECT_EQ(cpu.Timer(), 0x1234u);
}

std::vector<BusAddr> g_faults;
void RecordFault(BusAddr addr, int, bool, u32) { g_faults.push_back(addr); }

TEST_F(CpuTest, AccessNobodyOwnsReachesTheFaultHandler) {
    g_faults.clear();
    BusFaultHandler old = Bus::SetFaultHandler(RecordFault);
    EXPECT_EQ(IoRead16(0xFA400000u), 0xFFFFu);  // the FPGA window is not mapped here
    IoWrite8(0x00001000u, 1);
    // The timer's alias covers only a few bytes around the counter.
    IoRead16(SimCpu::kTimerFixedAddr + 0x100);
    Bus::SetFaultHandler(old);
    EXPECT_EQ(g_faults, (std::vector<BusAddr>{0xFA400000u, 0x00001000u, SimCpu::kTimerFixedAddr + 0x100}));
}

}  // namespace
