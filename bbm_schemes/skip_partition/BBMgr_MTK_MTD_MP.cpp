#include "bbm_schemes/skip_partition/BBMgr_MTK_MTD_MP.h"

#include <cstdio>

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(213, "MTK_MTD_MP", "..\\BBMgr_MTK_MTD_MP", BBMgr_MTK_MTD_MP)

BBMgr_MTK_MTD_MP::BBMgr_MTK_MTD_MP(BB_SCHEME_CTOR_ARGS) : BadBlockMgr(BB_SCHEME_CTOR_PASS) {
    for (u32 i = 0; i < MAX_PARTITIONS; ++i) {
        m_phy_start[i] = 0xFFFFFFFFu;
        m_data_start[i] = m_data_size[i] = 0;
    }
    ramlog_printf("BBMgr_MTK_MTD_MP: ctor\n");
}

BBMgr_MTK_MTD_MP::~BBMgr_MTK_MTD_MP() { ramlog_printf("BBMgr_MTK_MTD_MP: dtor\n"); }

u32 BBMgr_MTK_MTD_MP::NumBlocksProgGet() { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }

void BBMgr_MTK_MTD_MP::Initialize() {
    BadBlockMgr::Initialize();
    ramlog_printf("BBMgr_MTK_MTD_MP::Initialize()\n");
    // Main-area bytes of one block: the options are byte counts.
    const u32 block_bytes = m_mainarea_sz_bytes * m_pages_per_block;
    if (block_bytes == 0) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "The device has no main area.");
    for (u32 i = 0; i < MAX_PARTITIONS; ++i) {
        char name[48];
        u32 v = 0;
        m_data_start[i] = 0;
        m_phy_start[i] = 0xFFFFFFFFu;
        std::snprintf(name, sizeof name, "Partition %u Physical Start", (unsigned)i);
        if (m_flash_api_p->FeatureValueGet(name, &v)) m_phy_start[i] = v / block_bytes;
        m_data_size[i] = 0;
        std::snprintf(name, sizeof name, "Partition %u Data Size", (unsigned)i);
        if (m_flash_api_p->FeatureValueGet(name, &v)) m_data_size[i] = v / block_bytes;
        // A data size given for an unused partition moves the later ones too.
        if (i > 0) m_data_start[i] = m_data_start[i - 1] + m_data_size[i - 1];
        if (!IsPartitionUsed(i)) continue;
        char line[128];
        std::snprintf(line, sizeof line, "Partition #%d: PhyStartBlock#%d, DataStartBlock#%d, DataBlocks#%d\n",
                      (int)i, (int)m_phy_start[i], (int)m_data_start[i], (int)m_data_size[i]);
        m_flash_api_p->EvtLogPost(line);
    }
    for (u32 l = 0; l < NumBlocksProgGet(); ++l)
        if (m_flash_api_p->BlockEnableGet(BLK_LIST_PROGRAM, l) && PartitionOf(l) < 0)
            m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, l, 0);
    m_flash_api_p->BlockEnableCommit();
    m_flash_api_p->EvtLogPost("Please note data blocks should be continuously allocated, NO padding data!!!!\n");
    m_flash_api_p->EvtLogPost("Please note FW >= 5.35.00 required!!!!\n");
}

int BBMgr_MTK_MTD_MP::PartitionOf(u32 l) const {
    for (u32 i = 0; i < MAX_PARTITIONS; ++i)
        if (IsPartitionUsed(i) && l >= m_data_start[i] && l - m_data_start[i] < m_data_size[i]) return (int)i;
    return -1;
}

void BBMgr_MTK_MTD_MP::BlockNumTranslate(u32 logical, u32* physical) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = logical;
    const int i = PartitionOf(logical);
    if (i < 0) {
        ramlog_printf("blk = #%d, doesn't belongs to any partition!\n", (int)logical);
        BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    }
    // The skip counts every bad block from block 0 of the device. A
    // candidate beyond the device is out of range on every DUT.
    const u64 candidate = (u64)m_phy_start[i] + (logical - m_data_start[i]);
    if (candidate >= m_dev_blocks) {
        ramlog_printf("blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d blcks\n",
                      (int)logical, 0, (int)candidate, (int)m_dev_blocks);
        BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    }
    BlockNumTranslate_Skip((u32)candidate, physical, 0);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (physical[d] < m_dev_blocks) continue;
        ramlog_printf("blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d blcks\n",
                      (int)logical, d, (int)physical[d], (int)m_dev_blocks);
        BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    }
}
