// Scheme "Marvell File System": the 16 "QMP" partitions, the blocks outside
// the partitions' data deselected gap by gap (no tail after a used partition
// 16, no commit), skipping inside each partition, and a fixed special
// bad-block-mark array on spare units 0 and 5.
#pragma once

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm_schemes/common/PartitionMapScheme.h"

class BBMgr_Marvell : public QmpMapScheme<BBMgr_Qualcomm> {
public:
    BBMgr_Marvell(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    ~BBMgr_Marvell() override;

    u32 m_part_gap[NUM_PARTITIONS];
};
