#include "bbm_schemes/vendor_fs/BBMgr_Monahans_FX41_MIX.h"

#include <cstdio>

#include "bbm_schemes/tables/BBMgr_Monahans.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(236, "Monahans_FX41_MIX", "..\\BBMgr_Monahans_FX41_MIX", BBMgr_Monahans_FX41_MIX)

const char* const BBMgr_Monahans_FX41_MIX::m_spec_func_mon_blocks = "MONFX41_MIX: Monahans blocks";

BBMgr_Monahans_FX41_MIX::BBMgr_Monahans_FX41_MIX(BB_SCHEME_CTOR_ARGS)
    : BBMgr_FX41_Composite(BB_SCHEME_CTOR_PASS, "BBMgr_Monahans_FX41_MIX", kFile), m_MonBlocks(6), m_MonReserved(5) {
    m_FrontGetsEveryBlock = true;
}

void BBMgr_Monahans_FX41_MIX::Initialize() {
    InitializeBase();

    char line[200];
    u32 v = 0;
    m_MonBlocks = m_flash_api_p->FeatureValueGet(m_spec_func_mon_blocks, &v) ? v : 6;
    // Scheme 108 writes its table into block 0, so the front part has at
    // least that block.
    if (m_MonBlocks == 0) {
        std::snprintf(line, sizeof line, "MONFX41_MIX: Monahans blocks = %u: the Monahans area needs at least 1 block",
                      (unsigned)m_MonBlocks);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }
    m_MonReserved = m_flash_api_p->FeatureValueGet(BBMgr_Monahans::m_spec_func_reserved_blocks, &v) ? v : m_MonBlocks - 1;
    // The file-system part lies between the two Monahans areas.
    const u64 cut = (u64)m_MonBlocks + m_MonReserved;
    if (cut >= m_dev_blocks || cut >= m_img_blocks) {
        std::snprintf(line, sizeof line,
                      "Monahans blocks %u and reserved blocks %u leave no file-system blocks on %u device blocks and "
                      "%u image blocks",
                      (unsigned)m_MonBlocks, (unsigned)m_MonReserved, (unsigned)m_dev_blocks, (unsigned)m_img_blocks);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }
    std::snprintf(line, sizeof line,
                  "Monahans Managed Area takes #%d blocks(in the front of the chip) and reserved #%d blocks for BB(at "
                  "the end of the chip)\n",
                  (int)m_MonBlocks, (int)m_MonReserved);
    m_flash_api_p->EvtLogPost(line);
    RouteAndBuild(kFrontId, m_MonBlocks, 0, (u32)cut, m_dev_blocks - m_MonReserved, "Monahans not contructed");
}

u32 BBMgr_Monahans_FX41_MIX::QueryExpOnChipECCState(int block) {
    return block >= 0 && (u32)block >= m_MonBlocks ? 15 : 0;
}
