// Scheme "Magellan Navigation large blocks": plain skipping from block 0 on
// 8-bit devices whose factory mark is spare byte 5, which its special
// bad-block-mark array tells detection and programming.
#pragma once

#include "bbm/SkipCore.h"
#include "bbm_schemes/common/PartitionCore.h"

class BBMgr_Magellan_Nav_Skip : public SkipCounts {
public:
    enum { MARK_CODES = 64 };

    BBMgr_Magellan_Nav_Skip(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    // The skip translation from block 0 (there is no three-argument form).
    void BlockNumTranslate(u32 logical, u32* physical) override { SkipTranslate(logical, physical, 0); }
    bool HasSpecialBBmark() override { return true; }
    SpecialBBmarkArray GetSpecialBBmark() override { return m_bb_mark_array; }
    ~BBMgr_Magellan_Nav_Skip() override;

    // 64 codes in host memory, built by the first Initialize.
    PartitionCore::MarkArray m_bb_mark_array;
};
