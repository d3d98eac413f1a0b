// Scheme "Infinion Multiple Partitions style": 16 partitions from the
// options "IMP Partition N Start/End/Length", the blocks outside the
// partitions' data deselected gap by gap with a commit after each table
// entry, skipping inside each partition, and a fixed special bad-block-mark
// array that large pages use.
#pragma once

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm_schemes/common/PartitionMapScheme.h"

class BBMgr_InfinionMPF : public QmpMapScheme<BBMgr_Qualcomm> {
public:
    enum { MARK_CODES = 55 };

    BBMgr_InfinionMPF(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    // Only pages of more than 512 main words carry the special mark.
    bool HasSpecialBBmark() override { return m_page_size > 512 && m_bb_mark_array; }
    ~BBMgr_InfinionMPF() override;

    u32 m_part_gap[NUM_PARTITIONS];
};
