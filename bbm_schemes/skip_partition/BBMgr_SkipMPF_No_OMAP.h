// Scheme "Skip with Partition style" in its 16-partition form without a
// special bad-block mark: the "SMP" partitions with skipping inside each;
// only the reserves of partitions 2 on leave the program selection, every
// other block keeps the host's selection.
#pragma once

#include "bbm_schemes/common/SmpMapScheme.h"

class BBMgr_SkipMPF_No_OMAP : public SmpMapScheme<16> {
public:
    BBMgr_SkipMPF_No_OMAP(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    ~BBMgr_SkipMPF_No_OMAP() override;
};
