#include "bbm_schemes/skip_partition/BBMgr_MPF_IECC.h"

#include <cstdio>

#include "host_link/LM_Phapi.h"

BB_SCHEME_REGISTRATION(257, "MPF IECC", "..\\BBMgr_MPF_IECC", BBMgr_MPF_IECC)

using namespace PartitionCore;

namespace {

const char kNoMemory[] = "Malloc is not successful.";
const MarkRules kIeccMarkRules = {"device data width specified nither 16 nor 8!?", nullptr, nullptr,
                                  true, false};

// Partition j as soon as its options are read: a used end inside the
// device, not below the start, holding the data, and after the previous
// partition's end (an unused previous partition ends at 0xFFFFFFFF, so a
// used partition may not follow one). A used start also lies inside the
// device with its data.
void CheckIeccPartition(const PartitionArrays& p, u32 j, void* ctx) {
    const BBMgr_MPF_IECC* s = static_cast<const BBMgr_MPF_IECC*>(ctx);
    FlashProgAPI* host = s->m_flash_api_p;
    if (p.end[j] != PART_UNUSED) {
        if (p.end[j] > s->m_dev_blocks)
            BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, kFile, "Partition End Address exceeds device size.");
        if (p.end[j] < p.start[j])
            BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, kFile, "Partition Start address exceeds end address.");
        if (p.size[j] < p.len[j])
            BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, kFile, "Partition length exceeds partition size.");
        if (j > 0 && p.start[j] <= p.end[j - 1])
            BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, kFile, "Partition overlap.");
    }
    if (IsUsed(p, j)) CheckPartitionStartLength(host, p, j, s->m_dev_blocks, kFile);
}

}  // namespace

BBMgr_MPF_IECC::BBMgr_MPF_IECC(BB_SCHEME_CTOR_ARGS)
    : QmpMapScheme(BB_SCHEME_CTOR_PASS, kFile, "Not enough blocks in partition %d on DUT%d \n"),
      m_ecc_start_block(0),
      m_debug_level(1) {}

void BBMgr_MPF_IECC::Initialize() {
    FlashProgAPI* host = m_flash_api_p;
    m_debug_level = 1;
    host->FeatureValueGet("Debug Messages in Eventlog", &m_debug_level);
    m_ecc_start_block = 0;
    host->FeatureValueGet("Internal ECC Starting Block #", &m_ecc_start_block);
    char line[128];
    std::snprintf(line, sizeof line, "BBMgr_MPF_IECC was built on %s %s  Int. ECC Block# :%d dbg:%d",
                  __DATE__, __TIME__, (int)m_ecc_start_block, (int)m_debug_level);
    host->EvtLogPost(line);

    BadBlockMgr::Initialize();
    m_part_cnt = NUM_PARTITIONS;
    ReadQmpOptions(CheckIeccPartition, this);
    u32 used = 0;
    for (u32 j = 0; j < NUM_PARTITIONS; ++j)
        if (IsPartitionUsed(j)) used = j + 1;
    m_part_cnt = used;

    // Only the partitions' data is programmed.
    const PartitionArrays parts = Partitions();
    DeselectAll(host, m_dev_blocks);
    for (u32 j = 0; j < m_part_cnt; ++j)
        if (IsPartitionUsed(j)) SelectPartitionData(host, parts, j);
    host->BlockEnableCommit();

    m_block_map.Allocate(host, m_dev_blocks, kFile, PerDutBlockMap::FILL_IDENTITY, kNoMemory);
    if (m_bb_mark_array) return;
    BuildPartitionMarks(host, m_bb_mark_array, MARK_CODES, m_dev_word_size, m_page_size,
                        m_spare_sz_words, kFile, kIeccMarkRules);
}

void BBMgr_MPF_IECC::BlockNumTranslate(u32 logical, u32* physical) {
    if (logical > m_dev_blocks - 1) BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "Wrong Block # Passed In");
    QmpMapScheme::BlockNumTranslate(logical, physical);
}

bool BBMgr_MPF_IECC::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    MapBlocks();
    const u16 active = ActiveDUTMaskGet();
    for (u32 d = MAX_SOCKET_NUM; d-- > 0;)
        if (active & (1u << d))
            for (u32 j = 0; j < m_part_cnt; ++j) PrintPartitionTable(d, j);
    for (u32 d = MAX_SOCKET_NUM; d-- > 0;) PrintMappedBlocks(d);
    return false;
}

void BBMgr_MPF_IECC::MapBlocks() {
    MapRules rules;
    rules.fill = PerDutBlockMap::FILL_IDENTITY;
    MapPartitions(*this, m_block_map, Partitions(), &m_part_bad_cnt[0][0], NUM_PARTITIONS,
                  m_shortage_fmt, kFile, rules);
}

int BBMgr_MPF_IECC::BB_TableQueryPage(int index, int& block, int& page) {
    if (index < 0 || index > 3) return 0;
    block = (int)(m_dev_blocks - 4 + (u32)index);
    page = 0;
    return 1;
}

u32 BBMgr_MPF_IECC::QueryExpOnChipECCState(int block) {
    return (u32)block < m_ecc_start_block ? 0 : 0x0F;
}

void BBMgr_MPF_IECC::PrintPartitionTable(u32 d, u32 j) {
    if (j == 0) m_flash_api_p->EvtLogPost("Skt P StartB EndB Size BB");
    if (!IsPartitionUsed(j)) return;
    char line[96];
    std::snprintf(line, sizeof line, "%3X %1X %4d %4d %4d %4d", (unsigned)(4 - d), (unsigned)j,
                  (int)m_part_start[j], (int)m_part_end[j], (int)m_part_len[j], (int)m_part_bad_cnt[d][j]);
    m_flash_api_p->EvtLogPost(line);
}

void BBMgr_MPF_IECC::PrintMappedBlocks(u32 d) {
    const BadBlkTable* list = m_bad_blk_table[d];
    if (!list || !m_block_map[d]) return;
    for (u32 i = 0; i < m_bad_blk_cnt[d]; ++i) {
        const u32 b = list[i].dwBadBlk;
        if (b >= m_dev_blocks) continue;
        char line[96];
        std::snprintf(line, sizeof line, "SKT:%d, Blocks mapped %d --> %d", (int)(4 - d), (int)b,
                      (int)m_block_map[d][b]);
        m_flash_api_p->EvtLogPost(line);
    }
}
