// Scheme "Harman Multiple Partition style": the Qualcomm multiple-partition
// layout with a mark array of 64 codes.
#pragma once

#include "bbm_schemes/skip_partition/BBMgr_QualcommMPF.h"

class BBMgr_HarmanMPF : public QmpGapScheme {
public:
    BBMgr_HarmanMPF(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    ~BBMgr_HarmanMPF() override;
};
