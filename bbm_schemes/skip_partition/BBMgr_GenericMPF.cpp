#include "bbm_schemes/skip_partition/BBMgr_GenericMPF.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(116, "Generic Multiple Partition", "..\\BBMgr_GenericMPF",
                       BBMgr_GenericMPF)

using namespace PartitionCore;

BBMgr_GenericMPF::BBMgr_GenericMPF(BB_SCHEME_CTOR_ARGS)
    : QmpMapScheme(BB_SCHEME_CTOR_PASS, kFile, "Not enough blocks in partition %d on DUT%d \n") {}

BBMgr_GenericMPF::~BBMgr_GenericMPF() {
    ramlog_printf("BBMgr_GenericMPF: dtor\n");
}

void BBMgr_GenericMPF::Initialize() {
    BadBlockMgr::Initialize();
    ReadQmpOptions();
    const PartitionArrays parts = Partitions();

    DeselectAll(m_flash_api_p, m_dev_blocks);
    // Start and data range of each used partition, then the partitions'
    // sizes, before any data block is selected. The partitions may come in
    // any order; only partitions that share a block are refused.
    CheckPartitionLayout(m_flash_api_p, parts, m_dev_blocks, kFile, true);
    RefuseLayoutWithoutImage(m_flash_api_p, ImageBlocksInDataRanges(parts, m_img_blocks),
                             m_img_blocks, kFile);
    for (u32 j = 0; j < NUM_PARTITIONS; ++j)
        if (IsPartitionUsed(j)) SelectPartitionData(m_flash_api_p, parts, j);

    m_block_map.Allocate(m_flash_api_p, m_dev_blocks, kFile);

    if (m_bb_mark_array) return;
    BuildUnit0And5Marks(m_flash_api_p, m_bb_mark_array, m_dev_word_size, kFile);
}
