#include "bbm_schemes/skip_partition/BBMgr_HarmanMPF_V2.h"

#include <cstdio>

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(221, "Harman Multiple Partition V2 style", "..\\BBMgr_HarmanMPF_V2",
                       BBMgr_HarmanMPF_V2)

namespace {
// Partitions 1 to 4 have no valid page count.
constexpr u32 kFirstCounted = 4;
}  // namespace

BBMgr_HarmanMPF_V2::BBMgr_HarmanMPF_V2(BB_SCHEME_CTOR_ARGS)
    : QmpGapScheme(BB_SCHEME_CTOR_PASS, kFile, "Not enough blocks in partition %d on DUT%d \n", 64),
      m_lead_part_cnt(0) {
    for (u32 j = 0; j < NUM_PARTITIONS; ++j) m_valid_page_cnt[j] = 0;
}

BBMgr_HarmanMPF_V2::~BBMgr_HarmanMPF_V2() {
    ramlog_printf("BBMgr_HarmanMPF_V2: dtor\n");
}

void BBMgr_HarmanMPF_V2::PartitionsRead() {
    m_lead_part_cnt = 0;
    while (m_lead_part_cnt < NUM_PARTITIONS && IsPartitionUsed(m_lead_part_cnt)) ++m_lead_part_cnt;
    for (u32 j = kFirstCounted; j < m_lead_part_cnt; ++j) {
        char name[48];
        std::snprintf(name, sizeof name, "QMP Partition %u validpagecnt", (unsigned)(j + 1));
        SFValueGetPrivate(name, &m_valid_page_cnt[j], __LINE__, kFile);
    }
}

void BBMgr_HarmanMPF_V2::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                     ImagePageInfo& info) {
    mode = DATA_MODE_COMMON;
    for (u32 j = kFirstCounted; j < m_lead_part_cnt; ++j) {
        // A partition without data has no last data block.
        if (m_part_len[j] == 0 || block != m_part_start[j] + m_part_len[j] - 1) continue;
        // The pages up to and including this one hold valid data.
        const u32 last_valid = m_valid_page_cnt[j] - (m_part_len[j] - 1) * m_pages_per_block;
        if (page > last_valid && page < m_pages_per_block) {
            for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = nullptr;
            return;
        }
    }
    QmpGapScheme::PageDataGet(block, page, mode, data, info);
}
