// "Datalight FlashFX Tera" (see BBMgr_Datalight_FlashFX_Tera.h).
#include "bbm_schemes/vendor_fs/BBMgr_Datalight_FlashFX_Tera.h"

#include <cstdio>
#include <cstring>

#include "platform/ose.h"

// Sets up a DbbmScheme whose header pages get extra spare content. InitializeVariant accepts only
// 512- and 2048-byte pages and takes the sector-code offset from the device's features, reporting
// an error unless the codes fit the spare. HeaderPageDone relies on both checks when it writes the
// signature, the C2 pair and the codes into a header page.
BB_SCHEME_REGISTRATION(263, "Datalight FlashFX Tera", "..\\BBMgr_Datalight_FlashFX_Tera",
                       BBMgr_Datalight_FlashFX_Tera)

BBMgr_Datalight_FlashFX_Tera::BBMgr_Datalight_FlashFX_Tera(BB_SCHEME_CTOR_ARGS)
    : DbbmScheme(BB_SCHEME_CTOR_PASS, Roles{20, 1, true, kFile, "BBMgr_Datalight_FlashFX_Tera: dtor\n"}),
      m_ECCStoreFrom_Byte(0) {}

void BBMgr_Datalight_FlashFX_Tera::InitializeVariant() {
    if (m_mainarea_sz_bytes != 512 && m_mainarea_sz_bytes != 2048)
        BBErrorReport(ERR_CHECK_DATABASE, __LINE__, kFile, nullptr);
    if (!m_flash_api_p->FeatureValueGet("ECC store from", &m_ECCStoreFrom_Byte))
        BBErrorReport(ERR_CHECK_DATABASE, __LINE__, kFile, "<<ECC store from>> missed, check Database !!!");
    ramlog_printf("m_ECCStoreFrom_Byte = %x\n", (unsigned)m_ECCStoreFrom_Byte);
    // The sector codes must lie in the spare area.
    const u64 codes = 3ull * Sectors();
    // Summed in 64 bits so that a huge offset cannot wrap past the check. Four sectors need 12
    // code bytes, so a 64-byte spare allows offsets up to 52.
    if ((u64)m_ECCStoreFrom_Byte + codes > m_spare_sz_bytes) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "<<ECC store from>> = %u puts %u code bytes past the %u spare bytes, check Database !!!",
                      (unsigned)m_ECCStoreFrom_Byte, (unsigned)codes, (unsigned)m_spare_sz_bytes);
        BBErrorReport(ERR_CHECK_DATABASE, __LINE__, kFile, line);
    }
}

void BBMgr_Datalight_FlashFX_Tera::HeaderPageDone(u8* page) {
    static const u8 kSmall[6] = {0x42, 0x64, 0xD9, 0x12, 0x0F, 0xFF};
    static const u8 kLarge[6] = {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12};
    // The spare offsets below count in page-image byte order, so a 16-bit device's pair exchange
    // is undone here and applied again at the end.
    BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, (u8)m_data_width);
    u8* spare = page + m_mainarea_sz_bytes;
    const bool small = m_mainarea_sz_bytes == 512;
    std::memcpy(spare, small ? kSmall : kLarge, 6);
    const u32 c2 = small ? 11 : 44;
    spare[c2] = spare[c2 + 1] = 0xC2;
    StoreSectorCodes(page, m_ECCStoreFrom_Byte);
    BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, (u8)m_data_width);
}
