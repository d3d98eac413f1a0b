// Scheme "Qualcomm Multiple Partition style" under a second id: the same
// layout and mark array (one code per spare byte) as the first.
#pragma once

#include "bbm_schemes/skip_partition/BBMgr_QualcommMPF.h"

class BBMgr_Skip_MPF_OMAP : public QmpGapScheme {
public:
    BBMgr_Skip_MPF_OMAP(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    ~BBMgr_Skip_MPF_OMAP() override;
};
