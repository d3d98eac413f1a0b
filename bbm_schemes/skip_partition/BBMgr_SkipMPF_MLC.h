// Scheme "Multiple Parition Skip for MLC": the Qualcomm multiple-partition
// layout with a mark array of 64 codes, whose blank image pages (main and
// spare area all 0xFF) are left erased during program.
#pragma once

#include "bbm_schemes/common/BlankPageSkip.h"
#include "bbm_schemes/skip_partition/BBMgr_QualcommMPF.h"

class BBMgr_SkipMPF_MLC : public BlankPageSkip<QmpGapScheme> {
public:
    BBMgr_SkipMPF_MLC(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    ~BBMgr_SkipMPF_MLC() override;
};
