#include <cstdio>

#include "bbm_schemes/tables/BBMgr_MonahansVariants.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(225, "Boot Rom", "..\\BBMgr_BootRom", BBMgr_BootRom)

using namespace ReplaceTableCore;

BBMgr_BootRom::BBMgr_BootRom(BB_SCHEME_CTOR_ARGS)
    : BBMgr_Monahans(BB_SCHEME_CTOR_PASS, "BBMgr_BootRom", kFile), m_RBAStartBlk(0), m_bTopDown(1) {
    m_ReservedBlocks = dev_blocks * 2 / 100;
    m_RBAStartBlk = dev_blocks - m_ReservedBlocks;
    m_UpdateEcc = 1;
    m_UnsupportedBusFails = 1;
}

BBMgr_BootRom::~BBMgr_BootRom() {}

void BBMgr_BootRom::ReadReserveOptions() {
    ReadReservedCount(m_spec_func_RBA_size, "Missed Special Feature 'RBA area: Number of blocks'",
                      "the value of 'RBA area: Number of blocks' is over range!");
    m_UpdateEcc = 1;
    m_ForceFillFF = 0;
    u32 v = 0;
    m_bTopDown = 1;
    if (m_flash_api_p->FeatureValueGet("Reserved block direction", &v)) m_bTopDown = v == 1;
    m_RBAStartBlk = m_dev_blocks - m_ReservedBlocks;
    m_ReservedTop = m_dev_blocks;
    if (m_flash_api_p->FeatureValueGet(m_spec_func_RBA_start, &v)) {
        m_RBAStartBlk = v;
        if ((u64)v + m_ReservedBlocks < m_dev_blocks) m_ReservedTop = v + m_ReservedBlocks;
    }
    // Replacements in the moved area must neither leave the device nor
    // overwrite image blocks.
    if (!AreaFits(m_RBAStartBlk))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File, "the value of 'RBA area: Start block' is over range!");
}

void BBMgr_BootRom::AssignReplacements(int d, u32 listed) {
    if (m_bTopDown)
        BBMgr_Monahans::AssignReplacements(d, listed);
    else
        RankReplaceInArea(m_bad_blk_table[d], listed, m_RBAStartBlk, m_dev_blocks, 0xFFFFFFFFu, false,
                          m_Replace_p[d], nullptr);
}

bool BBMgr_BootRom::BadBlocksReadNotify() {
    const bool stop = BBMgr_Monahans::BadBlocksReadNotify();
    for (int d = 0; d < MAX_SOCKET_NUM; ++d)
        ramlog_printf("m_usBadBlkFound[skt] %d", (int)m_bad_blk_cnt[d]);
    return stop;
}

// The code covers the page as it stands on both bus widths.
void BBMgr_BootRom::TableSpareCode(u8* page) { StoreBootRomCode(page, false); }
