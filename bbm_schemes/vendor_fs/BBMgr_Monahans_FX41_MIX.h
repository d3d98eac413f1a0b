// Scheme "Monahans_FX41_MIX": the first "MONFX41_MIX: Monahans blocks"
// blocks (default 6) laid out by scheme 108 "Monahans BBM", which also owns
// its reserve of "MON: Number of Reserved blocks" at the device end; the
// blocks between them by scheme 210 with the device's on-chip ECC on.
#pragma once

#include "bbm_schemes/vendor_fs/BBMgr_FX41_Composite.h"

class BBMgr_Monahans_FX41_MIX : public BBMgr_FX41_Composite {
public:
    BBMgr_Monahans_FX41_MIX(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    // On-chip ECC off in the front part, on in the file-system part.
    u32 QueryExpOnChipECCState(int block) override;
    ~BBMgr_Monahans_FX41_MIX() override = default;

    static constexpr u32 kFrontId = 108;
    static const char* const m_spec_func_mon_blocks;  // "MONFX41_MIX: Monahans blocks"

    u32 m_MonBlocks;
    u32 m_MonReserved;
};
