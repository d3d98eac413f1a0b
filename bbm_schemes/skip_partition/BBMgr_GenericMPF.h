// Scheme "Generic Multiple Partition": the 16 "QMP" partitions at fixed
// physical blocks with skipping inside each, selecting for programming
// exactly each partition's data blocks (every block off, then the data
// ranges on), and a fixed special bad-block-mark array on spare units 0
// and 5. Base of other partition schemes, which reuse its maps and MapBlocks.
#pragma once

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm_schemes/skip_partition/PartitionCore.h"

class BBMgr_GenericMPF : public BBMgr_Qualcomm {
public:
    enum { NUM_PARTITIONS = PartitionCore::QMP_MAX_PARTITIONS };
    enum { MARK_CODES = 9 };

    BBMgr_GenericMPF(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    using BBMgr_Skip::BlockNumTranslate;
    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    // Only pages of at most 512 main words carry the special mark.
    bool HasSpecialBBmark() override { return m_page_size <= 512 && m_bb_mark_array; }
    SpecialBBmarkArray GetSpecialBBmark() override { return m_bb_mark_array; }
    ~BBMgr_GenericMPF() override;

    void MapBlocks();
    bool IsPartitionUsed(u32 j) const {
        return j < NUM_PARTITIONS && m_part_start[j] != PartitionCore::PART_UNUSED;
    }
    PartitionCore::PartitionArrays Partitions();

    u32 m_part_start[NUM_PARTITIONS];
    u32 m_part_end[NUM_PARTITIONS];
    u32 m_part_len[NUM_PARTITIONS];
    u32 m_part_size[NUM_PARTITIONS];
    u32 m_part_bad_cnt[MAX_SOCKET_NUM][NUM_PARTITIONS];
    u16* m_bb_mark_array;
    PartitionCore::PerDutBlockMap m_block_map;
    const char* m_part_len_name[NUM_PARTITIONS];
    const char* m_part_start_name[NUM_PARTITIONS];
    const char* m_part_end_name[NUM_PARTITIONS];
};
