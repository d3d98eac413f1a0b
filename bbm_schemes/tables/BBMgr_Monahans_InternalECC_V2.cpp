#include "bbm_schemes/tables/BBMgr_MonahansVariants.h"

BB_SCHEME_REGISTRATION(233, "Monahans with InternalECC V2", "..\\BBMgr_Monahans_InternalECC_V2",
                       BBMgr_Monahans_InternalECC_V2)

BBMgr_Monahans_InternalECC_V2::BBMgr_Monahans_InternalECC_V2(BB_SCHEME_CTOR_ARGS)
    : BBMgr_Monahans(BB_SCHEME_CTOR_PASS, "BBMgr_Monahans_InternalECC_V2", kFile), m_OMAPEccBlkCnt(1) {}

BBMgr_Monahans_InternalECC_V2::~BBMgr_Monahans_InternalECC_V2() {}

void BBMgr_Monahans_InternalECC_V2::ReadCodeOptions() {
    u32 v = 0;
    if (m_flash_api_p->FeatureValueGet("OMAP ECC Block Cnt", &v)) m_OMAPEccBlkCnt = v;
}

// The first blocks carry the software code, the rest the device's own.
u32 BBMgr_Monahans_InternalECC_V2::QueryExpOnChipECCState(int block) {
    return (u32)block < m_OMAPEccBlkCnt ? 0 : 15;
}

void BBMgr_Monahans_InternalECC_V2::TableSpareCode(u8* page) {
    if (m_OMAPEccBlkCnt > 0)
        BBMgr_Monahans::TableSpareCode(page);
    else
        ClearSectorSpares(page);
}
