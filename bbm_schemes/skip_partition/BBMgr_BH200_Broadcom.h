// Scheme "BroadCom XOR Remapping": the 16 "QMP" partitions with skipping
// inside each, in a remapped block domain: a block's main-area byte address
// XOR 0x1FC00000, less a start offset that depends on the device size,
// divided by the block size, is its remapped number. The image and the
// partition options count remapped blocks; bad blocks are skipped in
// remapped order and each chosen remapped block is written at its physical
// block.
#pragma once

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm_schemes/common/DutPageBuffers.h"
#include "bbm_schemes/common/PartitionMapScheme.h"

class BBMgr_BH200_Broadcom : public QmpMapScheme<BBMgr_Qualcomm> {
public:
    BBMgr_BH200_Broadcom(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    bool BadBlocksReadNotify() override;
    // The partitions' skip over each DUT's remapped bad blocks.
    void MapBlocks() override;
    ~BBMgr_BH200_Broadcom() override;

    // Main-area bytes of one block.
    u32 BlockBytes() const { return m_page_size * m_dev_word_size * m_pages_per_block; }
    // The start offset for this device's main-area size.
    u32 StartOffset() const;
    // Remapped number of physical block b, and physical block of remapped
    // number m.
    u32 Remapped(u32 b) const;
    u32 Physical(u32 m) const;

    u32 m_part_gap[NUM_PARTITIONS];
    // Per DUT: the remapped numbers of the listed bad blocks, ascending.
    PerDutArrays<BadBlkTable> m_remapped_bad;
    u32 m_dwStartOffset;  // a byte address

protected:
    // The start offset, and the refusal of a device or a partition the
    // remapping cannot serve.
    void PartitionsRead() override;
};
