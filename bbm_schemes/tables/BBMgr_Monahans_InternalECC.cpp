#include "bbm_schemes/tables/BBMgr_MonahansVariants.h"

BB_SCHEME_REGISTRATION(230, "Monahans with InternalECC", "..\\BBMgr_Monahans_InternalECC",
                       BBMgr_Monahans_InternalECC)

BBMgr_Monahans_InternalECC::BBMgr_Monahans_InternalECC(BB_SCHEME_CTOR_ARGS)
    : BBMgr_Monahans(BB_SCHEME_CTOR_PASS, "BBMgr_Monahans_InternalECC", kFile) {}

BBMgr_Monahans_InternalECC::~BBMgr_Monahans_InternalECC() {}

// Every block is written with the device's own code.
u32 BBMgr_Monahans_InternalECC::QueryExpOnChipECCState(int block) {
    (void)block;
    return 15;
}

void BBMgr_Monahans_InternalECC::TableSpareCode(u8* page) { ClearSectorSpares(page); }
