/*
 * Puts the simulated board together before each test and takes it apart afterwards. While a test
 * runs, accesses to unowned addresses reach a handler that counts them and records a non-fatal
 * failure, so the test carries on. The count is file-wide, and SetUp zeroes it before installing
 * the handler, so BusFaults covers the current test.
 */
#include "LmTestEnv.h"

#include <atomic>

#include "platform/cpu.h"
#include "platform/loader.h"

namespace {
std::atomic<int> g_busFaults{0};

void FailOnBusFault(BusAddr addr, int width, bool write, u32 value) {
    ++g_busFaults;
    ADD_FAILURE() << "bus fault: " << (write ? "write" : "read") << " of " << width << " bytes at 0x" << std::hex
                  << addr << " (value 0x" << value << ") owned by nobody";
}
}  // namespace

int LmTestEnv::BusFaults() { return g_busFaults.load(); }


void LmTestEnv::SetUp() {
    Bus::Reset();
    g_busFaults = 0;
    Bus::SetFaultHandler(FailOnBusFault);
    LmLoadStateRestore();
    RamlogClear();
    cpu.SetBoardType(boardType, waitStates);
    cpu.Attach();
    if (mapFpgaRam) {
        Bus::MapRam(SimMap::kFpgaBase, SimMap::kFpgaSize, fpga.data());
        // The DUT mask sits in the top four bits of the register: 0xF is stored as 0xF000, 0x5 as
        // 0x5000.
        SetFpgaReg16(SimMap::kSktCtrl, (u16)((activeDuts & 0xF) << 12));
    }
    host.ConfigureBoardAddresses();
    if (registerHost) theLM_Phapi.LMRegisterAPI(&host);
}

void LmTestEnv::TearDown() {
    LmLoadStateRestore();
    cpu.Detach();
    Cpu::SetCore(nullptr);
    Bus::Reset();
    Bus::SetFaultHandler(nullptr);
    OseDrainQueue();
}

u16 LmTestEnv::FpgaReg16(u32 offset) const { return GetBE16(&fpga[offset]); }
void LmTestEnv::SetFpgaReg16(u32 offset, u16 value) { PutBE16(&fpga[offset], value); }
u32 LmTestEnv::FpgaReg32(u32 offset) const { return GetBE32(&fpga[offset]); }
void LmTestEnv::SetFpgaReg32(u32 offset, u32 value) { PutBE32(&fpga[offset], value); }
