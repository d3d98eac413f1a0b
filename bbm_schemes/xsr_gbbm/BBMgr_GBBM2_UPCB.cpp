// "Samsung GBBM2_UPCB" (see BBMgr_GBBM2_UPCB.h).
#include "bbm_schemes/xsr_gbbm/BBMgr_GBBM2_UPCB.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "ImagePageInfo.h"
#include "bbm_schemes/common/XsrPcbFormat.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(28, "Samsung GBBM2_UPCB", "..\\BBMgr_GBBM2_UPCB", BBMgr_GBBM2_UPCB)

BBMgr_GBBM2_UPCB::BBMgr_GBBM2_UPCB(BB_SCHEME_CTOR_ARGS)
    : BBMgr_GBBM2(BB_SCHEME_CTOR_PASS), m_LPCB_Location(0), m_pExtraPage(nullptr) {
    // 512-word pages of a 16-bit bus get the spare values of 8-bit ones.
    m_smallSpareAnyWidth = true;
}

BBMgr_GBBM2_UPCB::~BBMgr_GBBM2_UPCB() { ramlog_printf("BBMgr_GBBM2_UPCB: dtor\n"); }

const char* BBMgr_GBBM2_UPCB::ReportFile() const { return kFile; }

// 2048-byte pages of an 8-bit bus are built as four-sector pages too.
XsrScheme::GeometryRule BBMgr_GBBM2_UPCB::Geometry() const { return {true, 0}; }

void BBMgr_GBBM2_UPCB::ReadSchemeOptions() {
    m_pExtraPage = TakePage();
    u32 where = 0;
    SFValueGetPrivate("LPCB location in image file", &where, __LINE__, kFile);
    char line[80];
    m_LPCB_Location = where == 1 ? 1 : 0;
    if (where == 0) std::snprintf(line, sizeof line, "m_LPCB_Location=0, Next block after UPCB#2");
    else if (where == 1) std::snprintf(line, sizeof line, "m_LPCB_Location=1, Last block of device image");
    else if (where == 2)
        std::snprintf(line, sizeof line, "m_LPCB_Location=2, Last block of device image (DLL handle)");
    else std::snprintf(line, sizeof line, "Error: m_LPCB_Location = %d is larger than 2", (int)where);
    m_flash_api_p->EvtLogPost(line);
}

u32 BBMgr_GBBM2_UPCB::NumBlocksReadGet() { return m_ImgUserBlks + NumSpecial(); }

void BBMgr_GBBM2_UPCB::PageDataGetExtra(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                        ImagePageInfo& info) {
    mode = DATA_MODE_COMMON;
    const u64 offset = ((u64)block * m_pages_per_block + page) * m_page_sz_bytes;
    if (page > m_pages_per_block || offset >= (u64)m_img_blocks * m_pages_per_block * m_page_sz_bytes)
        BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    u8* p = nullptr;
    const u64 bufAddr = ImagePageInfoBegAddr(info);
    if (info.beg_data_p && info.end_data_p && info.end_data_p >= info.beg_data_p && offset >= bufAddr) {
        const u64 rel = offset - bufAddr;
        const u64 valid = (u64)(info.end_data_p - info.beg_data_p) + 1;
        if (rel < valid && valid - rel >= m_page_sz_bytes) p = info.beg_data_p + (size_t)rel;
    }
    if (!p) {
        // Outside the slice: the host copies the page into this scheme's
        // own page.
        p = m_pExtraPage;
        if (offset > 0xFFFFFFFFull || m_flash_api_p->ImageBufGet((u32)offset, &p, m_page_sz_bytes) == 0)
            BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    }
    for (int d = 0; d < MAX_SOCKET_NUM; d++) data[d] = p;
}

void BBMgr_GBBM2_UPCB::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) {
    DATA_MODE_E mode;
    u8* ptrs[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    if (m_LPCB_Location == 1 && block == m_ImgUserBlks + kLpcb)
        PageDataGetExtra(m_dev_blocks - 1, page, mode, ptrs, info);
    else
        BadBlockMgr::PageDataGet(block, page, mode, ptrs, info);
    data = ptrs[0];
}

void BBMgr_GBBM2_UPCB::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                   ImagePageInfo& info) {
    if (m_page_size == 512) {
        BBMgr_GBBM2::PageDataGet(block, page, mode, data, info);
        return;
    }
    u32 i = 0;
    if (!SpecialPageIndex(block, page, mode, data, info, i)) return;
    if (m_page_size != 1024 && m_page_size != 2048) UnsupportedPageSize();

    if (page >= 2) {
        mode = DATA_MODE_COMMON;
        for (int d = 0; d < MAX_SOCKET_NUM; d++) data[d] = m_pFFPage;
        return;
    }
    using Xsr::SectorSrc;
    mode = DATA_MODE_PER_DUT;
    if (page == 1) {
        for (int d = 0; d < MAX_SOCKET_NUM; d++) {
            Xsr::AssembleMapPage(m_pScratch[d], m_PCBPageBytes, i == kLpcb ? m_pLBMP[d] : m_pUBMP[d], nullptr);
            data[d] = m_pScratch[d];
        }
        return;
    }
    // Page 0: the image's page with its first two sectors and chunks from
    // the PCB page.
    DATA_MODE_E m;
    u8* img[MAX_SOCKET_NUM];
    if (i == kLpcb && m_LPCB_Location == 1) PageDataGetExtra(m_dev_blocks - 1, 0, m, img, info);
    else BadBlockMgr::PageDataGet(block, 0, m, img, info);
    const bool swapped = Xsr::PairSwapWanted(m_flash_api_p, m_dev_word_size);
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        u8* dst = m_pScratch[d];
        std::memcpy(dst, img[0], m_page_sz_bytes);
        const u8* pcb = i == kLpcb ? m_pLockPCB[d] : m_pULockPCB[d];
        const SectorSrc s[4] = {{SectorSrc::COPY, pcb}, {SectorSrc::COPY, pcb},
                                {SectorSrc::KEEP, nullptr}, {SectorSrc::KEEP, nullptr}};
        const u8* const c[4] = {pcb, pcb, nullptr, nullptr};
        Xsr::AssembleFourSector(dst, s, c, 0);
        if (i == kUpcb2) {
            // UPCB #2 names UPCB #1, in the buffer's byte order.
            for (u32 at : {10u, 10u + Xsr::kSectorBytes}) {
                PutLE16(dst + at, (u16)m_special[kUpcb1][d]);
                if (swapped) std::swap(dst[at], dst[at + 1]);
            }
        }
        data[d] = dst;
    }
}
