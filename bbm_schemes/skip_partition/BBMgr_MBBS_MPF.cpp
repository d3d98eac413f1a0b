#include "bbm_schemes/skip_partition/BBMgr_MBBS_MPF.h"

#include <cstdio>
#include <cstring>

#include "bbm/BadBlockList.h"
#include "host_link/LM_Phapi.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(243, "Multi bad block scheme multi partition style", "..\\BBMgr_MBBS_MPF",
                       BBMgr_MBBS_MPF)

using namespace PartitionCore;

BBMgr_MBBS_MPF::BBMgr_MBBS_MPF(BB_SCHEME_CTOR_ARGS)
    : MbbsPartitionScheme(BB_SCHEME_CTOR_PASS, kFile) {}

BBMgr_MBBS_MPF::~BBMgr_MBBS_MPF() { ramlog_printf("BBMgr_MBBS_MPF: dtor\n"); }

u32 BBMgr_MBBS_MPF::StyleOf(u32 j) const {
    if (j <= m_BBSPartition[0]) return 1;
    if (j <= m_BBSPartition[1]) return 2;
    return 3;
}

void BBMgr_MBBS_MPF::ReadBbsPartitions() {
    m_BBSPartition[0] = ReadBbsPartition(0, 0);
    m_BBSPartition[1] = ReadBbsPartition(1, 1);
    if (m_BBSPartition[0] > m_BBSPartition[1])
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile,
                      "'ALG_MBBS: BBS 0 partition' lies above 'ALG_MBBS: BBS 1 partition'.");
}

void BBMgr_MBBS_MPF::Initialize() {
    BadBlockMgr::Initialize();
    ReadPartitions();
    ReadBbsPartitions();
    CheckInPlaceInside(m_BBSPartition[1]);
    DeselectGapsQmp(m_flash_api_p, Partitions(), m_dev_blocks, m_PartGap);
    m_block_map.Allocate(m_flash_api_p, m_dev_blocks, kFile);
    if (!m_BadFlag_p.Alloc(m_flash_api_p, m_dev_blocks))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Not Enough Available Memory., NULL == m_BadFlag_p\n");

    if (m_bb_mark_array) return;
    BuildSpareByteMarks(m_flash_api_p, m_bb_mark_array, 0, m_dev_word_size, m_page_size,
                        m_spare_sz_words, kFile);
}

void BBMgr_MBBS_MPF::MapBlocks() {
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        ResetMap(d);
        MapBlocks_Branch1(d);
        MapBlocks_Branch2(d);
        MapBlocks_Branch3(d);
    }
}

void BBMgr_MBBS_MPF::MapBlocks_Branch1(u32 d) { MapInPlace(d, 0, m_BBSPartition[0], 1); }

void BBMgr_MBBS_MPF::MapBlocks_Branch2(u32 d) {
    MapInPlace(d, m_BBSPartition[0] + 1, m_BBSPartition[1], 2);
}

void BBMgr_MBBS_MPF::MapInPlace(u32 d, u32 first, u32 last, u32 group) {
    u32* map = m_block_map[d];
    const u8* bad = m_BadFlag_p[d];
    for (u32 j = first; j <= last; ++j) {
        if (!IsPartitionUsed(j)) continue;
        const u32 end = m_part_start[j] + m_part_size[j];  // checked by Initialize
        bool any = false;
        // A last group that the partition does not hold whole stays unmapped.
        for (u32 k = m_part_start[j]; end - k >= group; k += group) {
            bool good = true;
            for (u32 i = 0; i < group; ++i) good = good && !bad[k + i];
            if (!good) continue;
            for (u32 i = 0; i < group; ++i) map[k + i] = k + i;
            any = true;
        }
        if (!any) {
            // The remaining partitions of the style stay unmapped.
            FailPartition(d, j);
            return;
        }
    }
}
