// Scheme "MTK_MTD_MP" (id 213): the image holds up to 32 partitions back to
// back without padding; each goes to its own physical start block on the
// device ("Partition N Physical Start" and "Partition N Data Size", in
// bytes), skipping bad blocks counted from block 0 of the device, so the
// bad blocks of every earlier block move a partition's data. Image blocks
// outside every used partition's data are not programmed.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_MTK_MTD_MP : public BadBlockMgr {
public:
    enum { MAX_PARTITIONS = 32 };

    BBMgr_MTK_MTD_MP(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    // min(device blocks, image blocks).
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    ~BBMgr_MTK_MTD_MP() override;

    bool IsPartitionUsed(u32 i) const { return i < MAX_PARTITIONS && m_phy_start[i] != 0xFFFFFFFFu; }
    // The first used partition whose data holds image block l; -1 when none.
    int PartitionOf(u32 l) const;

    u32 m_phy_start[MAX_PARTITIONS];   // physical start block; 0xFFFFFFFF: unused
    u32 m_data_start[MAX_PARTITIONS];  // first image block
    u32 m_data_size[MAX_PARTITIONS];   // image blocks
};
