#include "bbm_schemes/tables/BBMgr_Skip_SG_BBT.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(227, "Skip_SG_BBT", "..\\BBMgr_Skip_SG_BBT", BBMgr_SG_BBT)

BBMgr_SG_BBT::BBMgr_SG_BBT(BB_SCHEME_CTOR_ARGS) : SgBbtCore(BB_SCHEME_CTOR_PASS, kFile) {}

BBMgr_SG_BBT::~BBMgr_SG_BBT() { ramlog_printf("BBMgr_SG_BBT: dtor\n"); }

void BBMgr_SG_BBT::Initialize() {
    BadBlockMgr::Initialize();
    SgSetUp();
    // Logical D - "BB: max allowed" .. D-3 are the skip area's reserve:
    // nothing of the image goes there.
    const u32 D = m_dev_blocks;
    for (u32 b = D - m_blk_bad_max; b + 2 < D; ++b)
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    m_flash_api_p->BlockEnableCommit();
}

void BBMgr_SG_BBT::MapImage() {
    const u32 D = m_dev_blocks;
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
        for (u32 b = 0; b < D; ++b) m_BlockMap[k][b] = PartitionCore::MAP_UNMAPPED;
        PartitionCore::SkipMapPartition(m_BlockMap[k], 0, D - m_blk_bad_max - 1,
                                        m_bad_blk_table[k], ListedCount(k));
    }
}
