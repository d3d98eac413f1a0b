#include "bbm_schemes/tables/BBMgr_Monahans_AtmelECC.h"

#include "ecc/Hamming.h"

BB_SCHEME_REGISTRATION(201, "Monahans with AtmelECC", "..\\BBMgr_Monahans_AtmelECC",
                       BBMgr_Monahans_AtmelECC)

BBMgr_Monahans_AtmelECC::BBMgr_Monahans_AtmelECC(BB_SCHEME_CTOR_ARGS)
    : BBMgr_Monahans(BB_SCHEME_CTOR_PASS, "BBMgr_Monahans_AtmelECC", kFile), m_EccByteSwap(0) {}

// The texts and buffers are the relocation scheme's (its destructor posts
// "BBMgr_Monahans_AtmelECC: dtor\n").
BBMgr_Monahans_AtmelECC::~BBMgr_Monahans_AtmelECC() {}

void BBMgr_Monahans_AtmelECC::ReadCodeOptions() {
    u32 v = 0;
    m_EccByteSwap = 0;
    if (m_flash_api_p->FeatureValueGet("ECC Byte Swap Enable", &v) && v != 0) m_EccByteSwap = 1;
}

void BBMgr_Monahans_AtmelECC::TableSpareCode(u8* page) {
    // 16-bit parts store each code byte pair exchanged unless the option
    // keeps them in order.
    const bool swap = m_dev_word_size == 2 && !m_EccByteSwap;
    for (u32 s = 0; s < m_mainarea_sz_bytes / 512; ++s) {
        u8 e[6];
        ECC_Monahans_2_3BByte(page + 512 * s, e);
        StoreSectorCode(page, s, e, swap);
    }
}
