#include "bbm_schemes/skip_partition/BBMgr_Marvell.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(105, "Marvell File System", "..\\BBMgr_Marvell", BBMgr_Marvell)

BBMgr_Marvell::BBMgr_Marvell(BB_SCHEME_CTOR_ARGS)
    : QmpMapScheme(BB_SCHEME_CTOR_PASS, kFile, "Not enough blocks in partition %d on DUT%d \n") {
    for (u32& g : m_part_gap) g = 0;
}

BBMgr_Marvell::~BBMgr_Marvell() { ramlog_printf("BBMgr_Marvell: dtor\n"); }

void BBMgr_Marvell::Initialize() {
    // A used partition 16 leaves the blocks after its data selected; the
    // selection is never committed.
    InitializeQmpGaps(m_part_gap, false, false);
    if (!m_bb_mark_array)
        PartitionCore::BuildUnit0And5Marks(m_flash_api_p, m_bb_mark_array, m_dev_word_size, kFile);
}
