#include "bbm_schemes/common/MbbsPartitionScheme.h"

#include <cstdio>
#include <cstring>

#include "bbm/BadBlockList.h"
#include "host_link/LM_Phapi.h"

using namespace PartitionCore;

MbbsPartitionScheme::MbbsPartitionScheme(BB_SCHEME_CTOR_ARGS, const char* file)
    : PartitionMapScheme(BB_SCHEME_CTOR_PASS, file, "Not enough blocks in partition %d on SKT %d \n",
                         NUM_PARTITIONS, PART_UNUSED) {
    m_BBSPartition[0] = 0;
    m_BBSPartition[1] = 1;
    for (u32 j = 0; j < NUM_PARTITIONS; ++j) {
        m_part_size[j] = PART_UNUSED;
        m_PartGap[j] = 0;
    }
}

void MbbsPartitionScheme::ReadPartitions() {
    for (u32 j = 0; j < NUM_PARTITIONS; ++j) {
        m_part_start[j] = m_part_end[j] = m_part_len[j] = m_part_size[j] = PART_UNUSED;
        char name[48];
        u32 start = 0, len = 0, size = 0;
        std::snprintf(name, sizeof name, "ALG_MBBS: Partition %u Start", (unsigned)j);
        if (!m_flash_api_p->FeatureValueGet(name, &start)) continue;
        std::snprintf(name, sizeof name, "ALG_MBBS: Partition %u Length", (unsigned)j);
        if (!m_flash_api_p->FeatureValueGet(name, &len)) continue;
        std::snprintf(name, sizeof name, "ALG_MBBS: Partition %u Size", (unsigned)j);
        if (!m_flash_api_p->FeatureValueGet(name, &size)) continue;
        if (start == PART_UNUSED) continue;
        m_part_start[j] = start;
        m_part_len[j] = len;
        m_part_size[j] = size;
        m_part_end[j] = start + size - 1;
        if (len > size) BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_file, "Partition size too small for data.");
        // Partition 1 is not compared with partition 0.
        if (j >= 2 && IsPartitionUsed(j - 1) &&
            (u64)start < (u64)m_part_start[j - 1] + m_part_size[j - 1])
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_file, "Partition overlap.");
    }
}

u32 MbbsPartitionScheme::ReadBbsPartition(u32 i, u32 dflt) {
    char name[40];
    std::snprintf(name, sizeof name, "ALG_MBBS: BBS %u partition", (unsigned)i);
    u32 v = 0;
    const u32 index = m_flash_api_p->FeatureValueGet(name, &v) ? v : dflt;
    // The value bounds the walks over the 16 partitions.
    if (index > MAX_BBS_PARTITION) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "'%s' %u lies beyond partition %u.", name, (unsigned)index,
                      (unsigned)MAX_BBS_PARTITION);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_file, msg);
    }
    return index;
}

void MbbsPartitionScheme::CheckInPlaceInside(u32 last) {
    // The in-place styles map a partition's blocks onto themselves: a
    // partition reaching the device end would map blocks it does not have.
    for (u32 j = 0; j <= last && j < NUM_PARTITIONS; ++j) {
        if (!IsPartitionUsed(j)) continue;
        if ((u64)m_part_start[j] + m_part_size[j] > m_dev_blocks) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "Partition %u reaches beyond the device's %u blocks.",
                          (unsigned)j, (unsigned)m_dev_blocks);
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_file, msg);
        }
    }
}

void MbbsPartitionScheme::FailPartition(u32 d, u32 j) {
    char text[64];
    std::snprintf(text, sizeof text, m_shortage_fmt, (int)j, (int)SocketNumChange(d + 1));
    FailDut(d, text);
}

void MbbsPartitionScheme::ResetMap(u32 d) {
    u32* map = m_block_map[d];
    u8* bad = m_BadFlag_p[d];
    if (!map || !bad) BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_file, PerDutBlockMap::kNoMemory);
    for (u32 k = 0; k < m_dev_blocks; ++k) map[k] = MAP_UNMAPPED;
    // Flags of an earlier set of devices do not stay.
    std::memset(bad, 0, m_dev_blocks);
    const BadBlkTable* list = m_bad_blk_table[d];
    const u32 listed = list ? m_bad_blk_cnt[d] : 0;
    for (u32 i = 0; i < listed; ++i)
        if (list[i].dwBadBlk < m_dev_blocks) bad[list[i].dwBadBlk] = 1;
}

void MbbsPartitionScheme::MapBlocks_Branch3(u32 d) {
    u32* map = m_block_map[d];
    const BadBlkTable* list = m_bad_blk_table[d];
    const u32 listed = list ? m_bad_blk_cnt[d] : 0;
    for (u32 j = m_BBSPartition[1] + 1; j < NUM_PARTITIONS; ++j) {
        if (!IsPartitionUsed(j)) continue;
        const u32 start = m_part_start[j], end = m_part_end[j];
        const u32 cnt = BadBlockList::CountInRange(list, listed, start, end);
        m_part_bad_cnt[d][j] = cnt;
        FailShortPartition(*this, Partitions(), j, d, cnt, m_shortage_fmt);
        // The end as the options give it, without wrapping (a partition of
        // no block at block 0 ends at 0xFFFFFFFF).
        const s64 last = (s64)start + (s64)m_part_size[j] - 1;
        if (last < 0 || last >= (s64)m_dev_blocks)
            ExcErrorMsg(ERR_ASSERT, __LINE__, m_file, "assert failed: endPart<m_dev_blocks");
        if ((s32)start < 0) ExcErrorMsg(ERR_ASSERT, __LINE__, m_file, "assert failed: logBlock>=0");
        SkipMapPartition(map, start, end, list, listed);
    }
}
