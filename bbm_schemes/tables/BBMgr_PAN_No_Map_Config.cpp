/*
 * Sets the limit that the base class applies to each socket before it builds that socket's
 * boot-area map: Initialize takes it from an option, and OverLimit compares it with the bad blocks
 * inside the boot area.
 */
#include <cstdio>

#include "bbm/BadBlockList.h"
#include "bbm_schemes/tables/BBMgr_PAN_No_Map.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(169, "PAN No Map Config style", "..\\BBMgr_PAN_No_Map_Config", BBMgrPAN_No_Map_Config)

BBMgrPAN_No_Map_Config::BBMgrPAN_No_Map_Config(BB_SCHEME_CTOR_ARGS)
    : BBMgrPAN_Core(BB_SCHEME_CTOR_PASS, kFile), m_AllowedBootBad(m_ReserveBlocks) {}

BBMgrPAN_No_Map_Config::~BBMgrPAN_No_Map_Config() { ramlog_printf("BBMgrPAN_No_Map_Config: dtor\n"); }

void BBMgrPAN_No_Map_Config::Initialize() {
    BBMgrPAN_Core::Initialize();
    // The reserve size stands when the option is absent. An option value of 0 is accepted and
    // tolerates no bad block in the boot area.
    m_AllowedBootBad = m_ReserveBlocks;
    u32 v = 0;
    if (m_flash_api_p->FeatureValueGet("# of Allowable Bad Blocks in Boot Area", &v)) m_AllowedBootBad = v;
    // More than the reserve would leave a bad block without a replacement.
    if (m_AllowedBootBad > m_ReserveBlocks) {
        char text[100];
        std::snprintf(text, sizeof text, "# of Allowable Bad Blocks in Boot Area (%u) exceeds the reserve of %u blocks",
                      (unsigned)m_AllowedBootBad, (unsigned)m_ReserveBlocks);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, text);
    }
}

bool BBMgrPAN_No_Map_Config::OverLimit(int d, char* text, size_t len) {
    // The range is inclusive and takes in the reserve: with 512 boot blocks, bad block 500 counts
    // and 600 does not.
    const u32 inside = BadBlockList::CountInRange(m_bad_blk_table[d], m_bad_blk_cnt[d], 0, (u64)m_BootBlocks - 1);
    if (inside <= m_AllowedBootBad) return false;
    std::snprintf(text, len, "Too many bad blocks in Boot Storage Area of SKT%d (%d bad blks)",
                  (int)SocketNumChange(d + 1), (int)inside);
    return true;
}
