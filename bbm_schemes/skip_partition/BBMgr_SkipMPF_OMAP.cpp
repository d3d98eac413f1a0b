#include "bbm_schemes/skip_partition/BBMgr_SkipMPF_OMAP.h"

#include "bbm_schemes/common/WorkSpaceImage.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(120, "Skip with Partition style", "..\\BBMgr_Skip_Partition_OMAP_boot",
                       BBMgr_SkipMPF_OMAP)

using namespace PartitionCore;

BBMgr_SkipMPF_OMAP::BBMgr_SkipMPF_OMAP(BB_SCHEME_CTOR_ARGS)
    : SmpMapScheme(BB_SCHEME_CTOR_PASS, kFile, "Not enough blocks in partition %d on DUT%d \n"),
      m_boot_block_p(nullptr) {}

BBMgr_SkipMPF_OMAP::~BBMgr_SkipMPF_OMAP() {
    // The work space is the host's.
    ramlog_printf("BBMgr_SkipMPF_OMAP: dtor\n");
}

void BBMgr_SkipMPF_OMAP::Initialize() {
    BadBlockMgr::Initialize();
    ReadSmpLayout();
    // Partition 1 keeps one block of room for a bad block.
    if (m_part_cnt != 0 && m_part_end[0] >= m_part_start[0]) m_part_len[0] = m_part_size[0] - 1;
    CheckSmpLayout();
    SelectDataAfterPartition1(true);

    const u64 block_bytes = (u64)m_page_sz_bytes * m_pages_per_block;
    if (block_bytes == 0 || block_bytes > 0xFFFFFFFFu)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "The boot block does not fit the work space.");
    m_boot_block_p = WorkSpaceImage::Fetch(m_flash_api_p, 0, (u32)block_bytes, kFile);
}

void BBMgr_SkipMPF_OMAP::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                     ImagePageInfo& info) {
    if (m_part_cnt == 0 || block > m_part_end[0] || !m_boot_block_p) {
        SmpMapScheme::PageDataGet(block, page, mode, data, info);
        return;
    }
    if (page >= m_pages_per_block) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_boot_block_p + (size_t)page * m_page_sz_bytes;
    DropUnmappedDuts(m_block_map, block, m_dev_blocks, mode, data);
}
