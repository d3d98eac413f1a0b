// "Datalight FlashFX Pro 4.1" (see BBMgr_Datalight_v41.h).
#include "bbm_schemes/vendor_fs/BBMgr_Datalight_v41.h"

#include <cstdio>

#include "ImagePageInfo.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(210, "Datalight FlashFX Pro 4.1", "..\\BBMgr_Datalight_v41", BBMgrDatalight_v41)

BBMgrDatalight_v41::BBMgrDatalight_v41(BB_SCHEME_CTOR_ARGS)
    : BBMgrDatalight_v3(BB_SCHEME_CTOR_PASS),
      m_ECC1Pos(12),
      m_ECC2Pos(8),
      m_BlockStatusPos(7),
      m_HWECC(0),
      m_HeaderECC(1) {
    ramlog_printf("BBMgrDatalight_v41 construct\n");
}

BBMgrDatalight_v41::~BBMgrDatalight_v41() { ramlog_printf("BBMgrDatalight_v41 Destruct()\n"); }

void BBMgrDatalight_v41::CodeBytes(u32 code, u8* out) {
    out[0] = (u8)(code >> 14);
    out[1] = (u8)(code >> 6);
    out[2] = (u8)(code << 2 | 3);
}

void BBMgrDatalight_v41::Initialize() {
    ramlog_printf("BBMgrDatalight_v41 Initialize()\n");
    BBMgrDatalight_v3::Initialize();
    char line[120];
    u32 value = 0;
    m_ECC1Pos = 12;
    m_ECC2Pos = 8;
    // A copy position that leaves no room for a code is ignored.
    if (m_flash_api_p->FeatureValueGet("ECC1 store from", &value) && (u64)value + 3 <= m_spare_sz_bytes)
        m_ECC1Pos = (u16)value;
    if (m_flash_api_p->FeatureValueGet("ECC2 store from", &value) && (u64)value + 3 <= m_spare_sz_bytes)
        m_ECC2Pos = (u16)value;
    m_BlockStatusPos = (u16)(m_ECC2Pos - 1);
    m_HWECC = 0;
    if (m_flash_api_p->FeatureValueGet("Hardware ECC", &value) && value == 1) {
        m_HWECC = 1;
        m_BlockStatusPos = 3;
    }
    if (m_flash_api_p->FeatureValueGet("Block Status Position", &value)) m_BlockStatusPos = (u16)value;
    if (m_HWECC) {
        m_flash_api_p->EvtLogPost("HW ECC will be used for the header.");
    } else {
        std::snprintf(line, sizeof line, "Two copies of ECC result stored from #%d and #%d of spare area, 0 based.",
                      (int)m_ECC1Pos, (int)m_ECC2Pos);
        m_flash_api_p->EvtLogPost(line);
    }
    if (m_BlockStatusPos < m_spare_sz_bytes) {
        std::snprintf(line, sizeof line,
                      "Block Status is stored at #%dth byte of spare area, 0 based. will be updated",
                      (int)m_BlockStatusPos);
        m_flash_api_p->EvtLogPost(line);
    }
    m_HeaderECC = 1;
    if (m_flash_api_p->FeatureValueGet("FlashFX: Header ECC", &value) && value == 0) m_HeaderECC = 0;
}

void BBMgrDatalight_v41::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
    BBMgrDatalight_v3::PageDataGet(block, page, mode, data, info);
    if (block < m_BMPStartBlk || page != 0 || !m_HeaderECC) return;
    const u32 distance = m_ECC1Pos > m_ECC2Pos ? m_ECC1Pos - m_ECC2Pos : m_ECC2Pos - m_ECC1Pos;
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        u8* buf = data[d];
        if (!buf) continue;  // a DUT without BMP pages
        // The status byte sits at a buffer position: on a 16-bit device the
        // other byte of its pair in the page image.
        if (m_BlockStatusPos < m_spare_sz_bytes) buf[m_mainarea_sz_bytes + m_BlockStatusPos] = 0x0F;
        if (m_HWECC) continue;
        BBMgr_SwapEndian(buf, m_PageBufBytes, nullptr, (u8)m_data_width);
        u8* spare = buf + m_mainarea_sz_bytes;
        // As many sectors get codes as fit between the two copies.
        for (u32 k = 0; 512 * (k + 1) <= m_mainarea_sz_bytes; k++) {
            const u32 pos = 3 * k;
            if (pos + 3 > distance) break;
            u8 code[3];
            CodeBytes(DclEccGenerate(buf + 512 * k, 512), code);
            for (u16 at : {m_ECC1Pos, m_ECC2Pos})
                if ((u64)at + pos + 3 <= m_spare_sz_bytes)
                    for (u32 i = 0; i < 3; i++) spare[at + pos + i] = code[i];
        }
        BBMgr_SwapEndian(buf, m_PageBufBytes, nullptr, (u8)m_data_width);
    }
}
