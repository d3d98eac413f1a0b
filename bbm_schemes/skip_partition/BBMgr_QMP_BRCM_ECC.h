// Scheme "QMP with BRCM ECC": the Qualcomm multiple-partition layout under
// its own id; it computes no code of its own.
#pragma once

#include "bbm_schemes/skip_partition/BBMgr_QualcommMPF.h"

class BBMgr_QMP_BRCM_ECC : public BBMgr_QualcommMPF {
public:
    BBMgr_QMP_BRCM_ECC(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    ~BBMgr_QMP_BRCM_ECC() override;
};
