// Scheme "Qualcomm Multiple Partition style": up to 16 partitions at fixed
// physical blocks from the options "QMP Partition N Start/End/Length";
// inside each partition the image's blocks go to the partition's good blocks
// in order, so each partition's data starts at its first block whatever
// happens in the others. Blocks outside the partitions' data are not
// programmed. The scheme gives StdNand a special bad-block-mark array.
#pragma once

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm_schemes/skip_partition/PartitionCore.h"

class BBMgr_QualcommMPF : public BBMgr_Qualcomm {
public:
    enum { NUM_PARTITIONS = PartitionCore::QMP_MAX_PARTITIONS };

    BBMgr_QualcommMPF(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    using BBMgr_Skip::BlockNumTranslate;
    void Initialize() override;
    // physical[d] = the DUT's map entry (checked, see PerDutBlockMap).
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    // The image page; a DUT without a physical block for the logical block
    // gets none.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    // Always true once Initialize has built the array.
    bool HasSpecialBBmark() override { return m_bb_mark_array != nullptr; }
    SpecialBBmarkArray GetSpecialBBmark() override { return m_bb_mark_array; }
    ~BBMgr_QualcommMPF() override;

    void MapBlocks();
    bool IsPartitionUsed(u32 j) const {
        return j < NUM_PARTITIONS && m_part_start[j] != PartitionCore::PART_UNUSED;
    }
    PartitionCore::PartitionArrays Partitions();
    // Number of codes of the mark array on this device.
    u32 MarkArrayCodes() const;

    u32 m_part_start[NUM_PARTITIONS];
    u32 m_part_end[NUM_PARTITIONS];
    u32 m_part_len[NUM_PARTITIONS];
    u32 m_part_size[NUM_PARTITIONS];
    u32 m_part_bad_cnt[MAX_SOCKET_NUM][NUM_PARTITIONS];
    u16* m_bb_mark_array;
    u32 m_part_gap[NUM_PARTITIONS];
    PartitionCore::PerDutBlockMap m_block_map;
    const char* m_part_len_name[NUM_PARTITIONS];
    const char* m_part_start_name[NUM_PARTITIONS];
    const char* m_part_end_name[NUM_PARTITIONS];
};
