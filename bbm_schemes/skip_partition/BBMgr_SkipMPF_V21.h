// Scheme "Skip with Partition V21 style": the 28 "SMP" partitions of
// "Skip with Partition style", with a special block range whose blocks a
// partition that wholly contains it places in pairs: two logical blocks go
// to two neighbouring good blocks, and a pair with a bad block is passed
// over whole.
#pragma once

#include "bbm_schemes/common/SmpMapScheme.h"

class BBMgr_SkipMPF_V21 : public SmpMapScheme<PartitionCore::SMP_MAX_PARTITIONS> {
public:
    BBMgr_SkipMPF_V21(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    // Every DUT's map: the plain skip outside the special range, pairs
    // inside it; a DUT whose partition's data does not fit is failed, also
    // when the pairs cost more room than its bad blocks counted singly.
    void MapBlocks() override;
    ~BBMgr_SkipMPF_V21() override;

    u32 m_special_start;  // "SWP: Special Range Start Block"
    u32 m_special_end;    // "SWP: Special Range End Block" (inclusive)
};
