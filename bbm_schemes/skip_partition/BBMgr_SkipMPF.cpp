#include "bbm_schemes/skip_partition/BBMgr_SkipMPF.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(66, "Skip with Partition style", "..\\BBMgr_Skip_Partition", BBMgr_SkipMPF)

using namespace PartitionCore;

BBMgr_SkipMPF::BBMgr_SkipMPF(BB_SCHEME_CTOR_ARGS)
    : PartitionMapScheme(BB_SCHEME_CTOR_PASS, kFile, "Not enough blocks in partition %d on DUT%d \n",
                         0, 0) {
    for (u32 j = 0; j < NUM_PARTITIONS; ++j) m_part_reserve[j] = 0;
}

BBMgr_SkipMPF::~BBMgr_SkipMPF() {
    ramlog_printf("BBMgr_SkipMPF: dtor\n");
}

void BBMgr_SkipMPF::Initialize() {
    BadBlockMgr::Initialize();
    // The count bounds the tables.
    m_part_cnt = ReadSmpPartitionCount(*this, NUM_PARTITIONS, kFile);
    const PartitionArrays parts = Partitions();
    ReadSmpPartitions(*this, parts, kFile);
    // The reserve and the walk over the blocks outside the partitions need
    // ascending, disjoint partitions whose data fits in them.
    CheckPartitionLayout(m_flash_api_p, parts, m_dev_blocks, kFile);
    RefuseLayoutWithoutImage(m_flash_api_p, ImageBlocksInDataRanges(parts, m_img_blocks),
                             m_img_blocks, kFile);
    DeselectReserves(m_flash_api_p, parts, m_part_reserve);
    DeselectOutsidePartitions(m_flash_api_p, parts, m_dev_blocks);
    m_flash_api_p->BlockEnableCommit();
    m_block_map.Allocate(m_flash_api_p, m_dev_blocks, kFile);

    // The mark options are read once per scheme object.
    if (m_bb_mark_array) return;
    BuildPartitionMarks(m_flash_api_p, m_bb_mark_array, MARK_CODES, m_dev_word_size, m_page_size,
                        m_spare_sz_words, kFile);
}
