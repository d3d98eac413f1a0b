/*
 * Passes register accesses to the one installed core, or to a built-in one that keeps just the MSR
 * value and ignores SPR writes. The interrupt helpers are read-modify-write sequences on the MSR
 * through that same core.
 */
#include "cpu.h"

namespace {

// Board defaults: internal registers at 0xFF000000, an MPC850-class
// processor, external interrupts enabled.
class DefaultCore : public CpuCore {
public:
    u32 SprRead(int spr) override {
        switch (spr) {
            case SPR_IMMR: return 0xFF000000u | 0x2000u;
            case SPR_PVR: return 0x00500000u;
            default: return 0;
        }
    }
    void SprWrite(int, u32) override {}
    u32 MsrRead() override { return m_msr; }
    void MsrWrite(u32 v) override { m_msr = v; }

private:
    u32 m_msr = MSR_EE;
};

DefaultCore g_default;
CpuCore* g_core = &g_default;

}  // namespace

namespace Cpu {

CpuCore* SetCore(CpuCore* core) {
    // The built-in core is reported as null, which SetCore accepts to put it back.
    CpuCore* old = g_core == &g_default ? nullptr : g_core;
    g_core = core ? core : &g_default;
    return old;
}

u32 ReadSPR(int spr) { return g_core->SprRead(spr); }
void WriteSPR(int spr, u32 value) { g_core->SprWrite(spr, value); }
u32 ReadMSR() { return g_core->MsrRead(); }
void WriteMSR(u32 value) { g_core->MsrWrite(value); }
void DataCacheLineFlush(uintptr_t addr) { g_core->DataCacheLineFlush(addr); }

bool ExtIntEnabled() { return (ReadMSR() & MSR_EE) != 0; }
void SetExtInt(bool enable) {
    u32 msr = ReadMSR();
    WriteMSR(enable ? (msr | MSR_EE) : (msr & ~MSR_EE));
}
u32 ExtIntDisable() {
    u32 msr = ReadMSR();
    WriteMSR(msr & ~MSR_EE);
    return msr;
}
void ExtIntRestore(u32 savedMsr) {
    u32 msr = ReadMSR();
    // Takes the EE bit alone from the saved value: saved 0x9000 with a current 0x0002 gives
    // 0x8002.
    WriteMSR((msr & ~MSR_EE) | (savedMsr & MSR_EE));
}

}  // namespace Cpu
