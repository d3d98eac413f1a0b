// Scheme "Qualcomm V2.1 FlashFXPro 4": the partitions of scheme 115
// "Qualcomm Multiple Partition v2.1" before the last one, and the data
// offset blocks at its start, laid out by scheme 115; the last partition's
// blocks after them by scheme 210.
#pragma once

#include "bbm_schemes/vendor_fs/BBMgr_FX41_Composite.h"

class BBMgr_QualcommMPF_21_FX4 : public BBMgr_FX41_Composite {
public:
    BBMgr_QualcommMPF_21_FX4(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    ~BBMgr_QualcommMPF_21_FX4() override = default;

    static constexpr u32 kFrontId = 115;

    u32 m_FXstartBlock;
    u32 m_QMPDataOffset;
    u32 m_DataOffsetBlocks;
};
