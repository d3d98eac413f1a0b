#include "bbm_schemes/tables/BBMgr_MonahansVariants.h"

BB_SCHEME_REGISTRATION(248, "Monahans with BCH ECC", "..\\BBMgr_Monahans_with_BCH_ECC",
                       BBMgr_Monahans_with_BCH_ECC)

// Its debug texts are the core scheme's.
BBMgr_Monahans_with_BCH_ECC::BBMgr_Monahans_with_BCH_ECC(BB_SCHEME_CTOR_ARGS)
    : BBMgr_Monahans(BB_SCHEME_CTOR_PASS, "BBMgr_Monahans", kFile) {}

BBMgr_Monahans_with_BCH_ECC::~BBMgr_Monahans_with_BCH_ECC() {}

// A 16-bit part's boot ROM reads the page as words: the code covers the
// bytes in that order.
void BBMgr_Monahans_with_BCH_ECC::TableSpareCode(u8* page) { StoreBootRomCode(page, true); }
