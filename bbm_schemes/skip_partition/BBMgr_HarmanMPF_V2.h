// Scheme "Harman Multiple Partition V2 style": the Qualcomm
// multiple-partition layout with a mark array of 64 codes, where partitions
// 5 and on name how many pages of their data are valid: in each such
// partition's last data block the pages after the valid ones are left
// erased during program.
#pragma once

#include "bbm_schemes/skip_partition/BBMgr_QualcommMPF.h"

class BBMgr_HarmanMPF_V2 : public QmpGapScheme {
public:
    BBMgr_HarmanMPF_V2(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // No page past a partition's valid pages; the image page otherwise.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    ~BBMgr_HarmanMPF_V2() override;

    // "QMP Partition <N> validpagecnt" of partitions 5 .. m_lead_part_cnt.
    u32 m_valid_page_cnt[NUM_PARTITIONS];
    // Partitions used from partition 1 on without a gap in the numbering
    // (0 when partition 1 is unused).
    u32 m_lead_part_cnt;

protected:
    void PartitionsRead() override;
};
