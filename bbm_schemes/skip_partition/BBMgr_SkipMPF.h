// Scheme "Skip with Partition style": up to 28 partitions from the "SMP"
// options (page numbers), bad blocks skipped inside each partition
// separately with one map per DUT, the reserve blocks of each partition and
// every block outside the partitions deselected for programming, and a
// special bad-block-mark array built from options.
#pragma once

#include "bbm_schemes/common/SmpMapScheme.h"

class BBMgr_SkipMPF : public SmpMapScheme<PartitionCore::SMP_MAX_PARTITIONS> {
public:
    BBMgr_SkipMPF(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    ~BBMgr_SkipMPF() override;
};
