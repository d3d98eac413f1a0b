#include "bbm_schemes/tables/BBMgr_Skip_SG_BBT_MPF.h"

#include <cstdio>
#include <cstring>

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(244, "Skip_SG_BBT_MPF", "..\\BBMgr_Skip_SG_BBT_MPF", BBMgr_SG_BBT_MPF)

BBMgr_SG_BBT_MPF::BBMgr_SG_BBT_MPF(BB_SCHEME_CTOR_ARGS) : SgBbtCore(BB_SCHEME_CTOR_PASS, kFile) {
    for (u32 p = 0; p < MPF_MAX_PARTS; ++p) {
        m_PartStart[p] = m_PartEnd[p] = PartitionCore::PART_UNUSED;
        m_PartLength[p] = m_PartSize[p] = m_PartAttribute[p] = 0;
    }
    std::memset(m_PartBadCnt, 0, sizeof m_PartBadCnt);
}

BBMgr_SG_BBT_MPF::~BBMgr_SG_BBT_MPF() { ramlog_printf("BBMgr_SG_BBT_MPF: dtor\n"); }

PartitionCore::PartitionArrays BBMgr_SG_BBT_MPF::Parts() {
    return PartitionCore::PartitionArrays{m_PartStart, m_PartEnd, m_PartLength, m_PartSize,
                                          MPF_MAX_PARTS};
}

void BBMgr_SG_BBT_MPF::Initialize() {
    BadBlockMgr::Initialize();
    const PartitionCore::PartitionArrays parts = Parts();
    // The checks and texts of the table partition schemes.
    PartitionCore::TablePartitionCheck check{this, m_File, PartitionCore::kLengthExceedsSize, false};
    PartitionCore::ReadQmpPartitions(*this, parts, m_File, &PartitionCore::CheckTablePartition, &check);
    for (u32 n = 1; n <= MPF_MAX_PARTS; ++n) {
        char name[40];
        std::snprintf(name, sizeof name, "QMP Partition %u Attribute", (unsigned)n);
        SFValueGetPrivate(name, &m_PartAttribute[n - 1], __LINE__, m_File);
    }
    PartitionCore::RefuseLayoutWithoutImage(
        m_flash_api_p, PartitionCore::ImageBlocksInDataRanges(parts, m_img_blocks), m_img_blocks,
        m_File);
    PartitionCore::DeselectAll(m_flash_api_p, m_dev_blocks);
    for (u32 p = 0; p < MPF_MAX_PARTS; ++p)
        if (IsPartitionUsed(p)) PartitionCore::SelectPartitionData(m_flash_api_p, parts, p);
    SgSetUp();
}

void BBMgr_SG_BBT_MPF::MapImage() {
    PartitionCore::MapPartitions(*this, m_BlockMap, Parts(), &m_PartBadCnt[0][0], MPF_MAX_PARTS,
                                 "Not enough blocks in partition %d on DUT%d \n", m_File);
}
