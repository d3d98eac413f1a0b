// "FlashFX Pro 4.1 with OMAP" (see BBMgr_Datalight_v41.h).
#include <cstdio>

#include "ImagePageInfo.h"
#include "bbm_schemes/vendor_fs/BBMgr_Datalight_v41.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(212, "FlashFX Pro 4.1 with OMAP", "..\\BBMgr_Datalight_v41_OMAP", BBMgrDatalight_v41_OMAP)

BBMgrDatalight_v41_OMAP::BBMgrDatalight_v41_OMAP(BB_SCHEME_CTOR_ARGS)
    : BBMgrDatalight_v3(BB_SCHEME_CTOR_PASS), m_OMAPECCBlocks(4), m_ECCStorePos(2) {
    ramlog_printf("BBMgrDatalight_v41_OMAP construct\n");
}

BBMgrDatalight_v41_OMAP::~BBMgrDatalight_v41_OMAP() { ramlog_printf("BBMgrDatalight_v41_OMAP Destruct()\n"); }

void BBMgrDatalight_v41_OMAP::Initialize() {
    ramlog_printf("BBMgrDatalight_v41_OMAP Initialize()\n");
    BBMgrDatalight_v3::Initialize();
    char line[120];
    u32 value = 0;
    m_OMAPECCBlocks = 4;
    if (m_flash_api_p->FeatureValueGet("OMAP ECC Block Cnt", &value)) m_OMAPECCBlocks = value;
    m_ECCStorePos = 2;
    if (m_flash_api_p->FeatureValueGet("ECC store from", &value)) {
        const s64 limit = (s64)m_spare_sz_bytes - (s64)(m_mainarea_sz_bytes / 512) * 3;
        if ((s64)value < limit) {
            m_ECCStorePos = (u16)value;
        } else {
            std::snprintf(line, sizeof line, "WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                          (int)value, (int)(limit - 1));
            m_flash_api_p->EvtLogPost(line);
        }
    }
    // The target's on-chip ECC writes there; the scheme only reports it.
    std::snprintf(line, sizeof line, "OMAP ECC result store from #%d byte of spare area, 0 based.\n",
                  (int)m_ECCStorePos);
    m_flash_api_p->EvtLogPost(line);
}

u32 BBMgrDatalight_v41_OMAP::QueryExpOnChipECCState(int block) {
    return block >= 0 && (u32)block < m_OMAPECCBlocks ? 0 : 15;
}

void BBMgrDatalight_v41_OMAP::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
    BBMgrDatalight_v3::PageDataGet(block, page, mode, data, info);
    if (block < m_BMPStartBlk || page != 0) return;
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        u8* buf = data[d];
        if (!buf) continue;
        BBMgr_SwapEndian(buf, m_PageBufBytes, nullptr, (u8)m_data_width);
        buf[m_mainarea_sz_bytes + 3] = 0x00;
        BBMgr_SwapEndian(buf, m_PageBufBytes, nullptr, (u8)m_data_width);
    }
}
