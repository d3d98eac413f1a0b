#include "bbm_schemes/skip_partition/BBMgr_BH200_Broadcom.h"

#include <algorithm>
#include <cstdio>

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(86, "BroadCom XOR Remapping", "..\\BBMgr_BH200_Broadcom", BBMgr_BH200_Broadcom)

using namespace PartitionCore;

namespace {

constexpr u32 kXorMask = 0x1FC00000u;
// Remapped byte addresses from here on are not remapped.
constexpr u64 kRemapLimit = 0x20000000u;

// Partition j of one DUT in the remapped domain: the skip over the DUT's
// remapped bad blocks, each chosen remapped block then written at its
// physical block. A remapped block beyond the device (a partition short of
// room) stays beyond it.
void PlaceRemapped(u32* map, u32 j, u32 start, u32 end, const BadBlockMgr::BadBlkTable* list,
                   u32 listed, void* ctx) {
    (void)j;
    const BBMgr_BH200_Broadcom* s = static_cast<const BBMgr_BH200_Broadcom*>(ctx);
    SkipMapPartition(map, start, end, list, listed);
    for (u32 k = start; k <= end; ++k)
        if (map[k] < s->m_dev_blocks) map[k] = s->Physical(map[k]);
}

}  // namespace

BBMgr_BH200_Broadcom::BBMgr_BH200_Broadcom(BB_SCHEME_CTOR_ARGS)
    : QmpMapScheme(BB_SCHEME_CTOR_PASS, kFile, "Not enough blocks in partition %d on DUT%d \n"),
      m_dwStartOffset(0) {
    for (u32 j = 0; j < NUM_PARTITIONS; ++j) m_part_gap[j] = 0;
}

BBMgr_BH200_Broadcom::~BBMgr_BH200_Broadcom() {
    ramlog_printf("BBMgr_BH200_Broadcom: dtor\n");
}

u32 BBMgr_BH200_Broadcom::StartOffset() const {
    const u32 d = BlockBytes() * m_dev_blocks;
    if (d <= 0x8000000u) return 0x18000000u;
    if (d <= 0x10000000u) return 0x10000000u;
    return 0;
}

u32 BBMgr_BH200_Broadcom::Remapped(u32 b) const {
    const u32 B = BlockBytes();
    return (((b * B) ^ kXorMask) - m_dwStartOffset) / B;
}

u32 BBMgr_BH200_Broadcom::Physical(u32 m) const {
    const u32 B = BlockBytes();
    return ((m * B + m_dwStartOffset) ^ kXorMask) / B;
}

void BBMgr_BH200_Broadcom::PartitionsRead() {
    const u64 B = (u64)m_page_size * m_dev_word_size * m_pages_per_block;
    if (B == 0 || B * m_dev_blocks > 0xFFFFFFFFu)
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile,
                      "XOR remapping needs a device of less than 4 GiB of main area.");
    m_dwStartOffset = StartOffset();
    ramlog_printf("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n", (int)m_dev_blocks, (unsigned)m_dwStartOffset);
    char msg[128];
    for (u32 j = 0; j < NUM_PARTITIONS; ++j) {
        if (!IsPartitionUsed(j) || (u64)m_part_start[j] * B < kRemapLimit) continue;
        std::snprintf(msg, sizeof msg, "Partition %u starts at or beyond byte 0x20000000 of the remapped blocks.",
                      (unsigned)(j + 1));
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, msg);
    }
    // With whole blocks in the mask and the offset, the remapping moves
    // block numbers only: P(m) = (m + offset / B) XOR (0x1FC00000 / B), one
    // physical block for each remapped one. It must stay inside the device.
    if (kXorMask % B != 0 || m_dwStartOffset % B != 0)
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile,
                      "XOR remapping needs a block size that divides 0x1FC00000.");
    for (u32 m = 0; m < m_dev_blocks; ++m) {
        const u32 p = Physical(m);
        if (p < m_dev_blocks) continue;
        std::snprintf(msg, sizeof msg, "Remapped block %u lies at physical block %u, beyond the device.",
                      (unsigned)m, (unsigned)p);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, msg);
    }
}

void BBMgr_BH200_Broadcom::Initialize() {
    // The gap walk of the QMP layout over remapped block numbers.
    InitializeQmpGaps(m_part_gap, true, true);
    if (!m_remapped_bad.Alloc(m_flash_api_p, m_blk_bad_max + 1))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Not Enough Available Memory., NULL == m_remapped_bad\n");
}

bool BBMgr_BH200_Broadcom::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    if (!m_remapped_bad.Allocated())
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Not Enough Available Memory., NULL == m_remapped_bad\n");
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        const BadBlkTable* list = m_bad_blk_table[d];
        const u32 n = list ? m_bad_blk_cnt[d] : 0;
        if (n > m_remapped_bad.Count())
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Not Enough Available Memory., NULL == m_remapped_bad\n");
        BadBlkTable* r = m_remapped_bad[d];
        for (u32 i = 0; i < n; ++i) r[i] = BadBlkTable{Remapped(list[i].dwBadBlk), 0};
        std::sort(r, r + n, [](const BadBlkTable& a, const BadBlkTable& b) { return a.dwBadBlk < b.dwBadBlk; });
    }
    MapBlocks();
    return false;
}

void BBMgr_BH200_Broadcom::MapBlocks() {
    const BadBlkTable* lists[MAX_SOCKET_NUM];
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) lists[d] = m_remapped_bad[d];
    MapRules rules;
    rules.lists = lists;
    rules.mapper = PlaceRemapped;
    rules.ctx = this;
    MapPartitions(*this, m_block_map, Partitions(), &m_part_bad_cnt[0][0], NUM_PARTITIONS,
                  m_shortage_fmt, kFile, rules);
}
