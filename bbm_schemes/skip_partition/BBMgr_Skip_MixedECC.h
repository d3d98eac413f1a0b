// Scheme "Skip with mixed ECC": the Qualcomm multiple-partition layout whose
// blocks from the start of partition 2 on are programmed with the device's
// on-chip ECC.
#pragma once

#include "bbm_schemes/skip_partition/BBMgr_QualcommMPF.h"

class BBMgr_Skip_MixedECC : public QmpGapScheme {
public:
    BBMgr_Skip_MixedECC(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // 15 (on-chip ECC on every DUT) from partition 2's start block on, 0
    // below it and everywhere when partition 2 is unused.
    u32 QueryExpOnChipECCState(int block) override;
    ~BBMgr_Skip_MixedECC() override;
};
