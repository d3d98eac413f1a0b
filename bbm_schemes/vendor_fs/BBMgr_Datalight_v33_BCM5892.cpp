// "FlashFX Pro 3.3 with BCM5892" (see BBMgr_Datalight_v33_BCM5892.h).
#include "bbm_schemes/vendor_fs/BBMgr_Datalight_v33_BCM5892.h"

#include <cstdio>
#include <cstring>

#include "ecc/Hamming.h"
#include "platform/ose.h"

// Extends the FlashFX Pro 3.3 scheme with spare content for its header pages. InitializeVariant
// settles where the sector codes start, from a page-size default or a device feature that fits,
// and HeaderPageDone uses that offset both for the codes and for the signature code behind them.
// An offset that is too large is only logged, whereas an unsupported page size is reported as an
// error.
BB_SCHEME_REGISTRATION(208, "FlashFX Pro 3.3 with BCM5892", "..\\BBMgr_Datalight_v33_BCM5892",
                       BBMgrDatalight_v33_BCM5892)

namespace {
const u8 kSignature[4] = {0x42, 0x64, 0xD9, 0x12};
}

BBMgrDatalight_v33_BCM5892::BBMgrDatalight_v33_BCM5892(BB_SCHEME_CTOR_ARGS)
    : BBMgrDatalight_v33(BB_SCHEME_CTOR_PASS, kFile, "BBMgrDatalight_v33_BCM5892 Destruct()\n"), m_ECCStoreFrom(0) {
    ramlog_printf("BBMgrDatalight_v33_BCM5892 construct\n");
}

void BBMgrDatalight_v33_BCM5892::Initialize() {
    ramlog_printf("BBMgrDatalight_v33_BCM5892 Initialize()\n");
    BBMgrDatalight_v33::Initialize();
}

void BBMgrDatalight_v33_BCM5892::InitializeVariant() {
    if (m_mainarea_sz_bytes != 512 && m_mainarea_sz_bytes != 2048)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Page size note supported yet!\n");
    m_ECCStoreFrom = m_mainarea_sz_bytes == 512 ? 8 : 32;
    // The sector codes and the 2-byte signature code after them must both
    // lie in the spare area.
    const s64 largest = (s64)m_spare_sz_bytes - 3 * (s64)Sectors() - 2;
    char line[120];
    u32 value = 0;
    if (m_flash_api_p->FeatureValueGet("ECC store from", &value)) {
        // For 2048-byte pages with a 64-byte spare, 64 - 12 - 2 allows offsets up to 50; a larger
        // one leaves the page-size default in place.
        if ((s64)value <= largest) {
            m_ECCStoreFrom = (u16)value;
        } else {
            std::snprintf(line, sizeof line, "WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                          (int)value, (int)largest);
            m_flash_api_p->EvtLogPost(line);
        }
    }
    std::snprintf(line, sizeof line, "ECC result store from #%d byte of spare area, 0 based.\n", (int)m_ECCStoreFrom);
    m_flash_api_p->EvtLogPost(line);
}

void BBMgrDatalight_v33_BCM5892::HeaderPageDone(u8* page) {
    BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, (u8)m_data_width);
    u8* spare = page + m_mainarea_sz_bytes;
    const bool small = m_mainarea_sz_bytes == 512;
    const u32 sig = small ? 8 : 32;
    if (small) {
        std::memcpy(spare, kSignature, 4);
        spare[4] = 0x0F;
    } else {
        spare[1] = 0x0F;
        std::memcpy(spare + 2, kSignature, 4);
    }
    StoreSectorCodes(page, m_ECCStoreFrom);
    // The signature code: the software code of the first spare bytes in an
    // erased sector, two bytes right after the sector codes.
    u8 work[528];
    std::memset(work, 0xFF, sizeof work);
    // Only the first 8 or 32 bytes of the work sector can differ from FF. They are copied after
    // the sector codes are stored, so codes placed below that limit are covered too.
    std::memcpy(work, spare, sig);
    const u32 code = (u32)NANDCalcSwEcc(work, 512);
    const u8 c0 = (u8)~code, c1 = (u8)~(code >> 8), c2 = (u8)~(code >> 16);
    const u32 at = m_ECCStoreFrom + 3 * Sectors();
    spare[at] = c0;
    // Packs the high nibble of c1 into the low half and the low nibble of c2 into the high half:
    // c1 = AB and c2 = CD give DA.
    spare[at + 1] = (u8)((c1 >> 4) | ((c2 << 4) & 0xF0));
    BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, (u8)m_data_width);
}
