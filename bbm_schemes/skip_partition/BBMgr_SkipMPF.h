// Scheme "Skip with Partition style": up to 28 partitions from the "SMP"
// options (page numbers), bad blocks skipped inside each partition
// separately with one map per DUT, the reserve blocks of each partition and
// every block outside the partitions deselected for programming, and a
// special bad-block-mark array built from options.
#pragma once

#include "bbm/BBMgr_Skip.h"
#include "bbm_schemes/skip_partition/PartitionCore.h"

class BBMgr_SkipMPF : public BBMgr_Skip {
public:
    enum { NUM_PARTITIONS = PartitionCore::SMP_MAX_PARTITIONS };
    enum { MARK_CODES = 64 };

    BBMgr_SkipMPF(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    using BBMgr_Skip::BlockNumTranslate;
    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    // Always true once Initialize has built the array.
    bool HasSpecialBBmark() override { return m_bb_mark_array != nullptr; }
    SpecialBBmarkArray GetSpecialBBmark() override { return m_bb_mark_array; }
    ~BBMgr_SkipMPF() override;

    void MapBlocks();
    PartitionCore::PartitionArrays Partitions();

    u32 m_part_start[NUM_PARTITIONS];
    u32 m_part_end[NUM_PARTITIONS];
    u32 m_part_len[NUM_PARTITIONS];
    u32 m_part_size[NUM_PARTITIONS];
    u32 m_part_bad_cnt[MAX_SOCKET_NUM][NUM_PARTITIONS];
    u32 m_part_cnt;
    u16* m_bb_mark_array;
    u32 m_part_reserve[NUM_PARTITIONS];
    PartitionCore::PerDutBlockMap m_block_map;
};
