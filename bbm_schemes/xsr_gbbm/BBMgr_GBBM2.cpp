// "Samsung GBBM2" (see BBMgr_GBBM2.h).
#include "bbm_schemes/xsr_gbbm/BBMgr_GBBM2.h"

#include <cstdio>
#include <cstring>

#include "bbm_schemes/common/XsrPcbFormat.h"
#include "ImagePageInfo.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(33, "Samsung GBBM2", "..\\BBMgr_GBBM2", BBMgr_GBBM2)

// ---- object ----

BBMgr_GBBM2::BBMgr_GBBM2(BB_SCHEME_CTOR_ARGS)
    : XsrScheme(BB_SCHEME_CTOR_PASS, 2, 1), m_smallSpareAnyWidth(false) {
    for (int d = 0; d < MAX_SOCKET_NUM; d++)
        m_pULockPCB[d] = m_pLockPCB[d] = m_pUBMP[d] = m_pLBMP[d] = nullptr;
}

BBMgr_GBBM2::~BBMgr_GBBM2() { ramlog_printf("BBMgr_GBBM2: dtor\n"); }

const char* BBMgr_GBBM2::ReportFile() const { return kFile; }

// The page layouts need a 512-byte PCB sector in the main area and either the
// 16-byte spare of a 512-byte page or the 2048 + 64-byte four-sector page of
// a 16-bit bus.
XsrScheme::GeometryRule BBMgr_GBBM2::Geometry() const { return {false, 0}; }

void BBMgr_GBBM2::Initialize() {
    ReadRbaLength(Geometry());

    BadBlockMgr::Initialize();

    TakeSocketPages({m_pULockPCB, m_pLockPCB, m_pUBMP, m_pLBMP});

    ReadRbaAndUba(true);
    u32 osStart = 0, osBlocks = 0;
    SFValueGetPrivate("OS: Start block", &osStart, __LINE__, ReportFile());
    SFValueGetPrivate("OS: Number of blocks", &osBlocks, __LINE__, ReportFile());
    PostUnlockedLine();
    ReadSchemeOptions();
    CheckAreas();
    // Until the first set of devices is read, the special blocks are those
    // of a device without bad blocks (the lists are still empty).
    CalculateReplacementBlks();
    SelectBlocks(NumBlocksReadGet(), NumBlocksProgGet());
}

u32 BBMgr_GBBM2::NumBlocksReadGet() { return m_ImgUserBlks; }

void BBMgr_GBBM2::SetSpareAreaValuesLargeDW(u8* /*page*/, u8* spare, u32 special_block) {
    if (special_block > 4) {
        ramlog_printf("special_block = %d\n", (int)special_block);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, ReportFile(), "Not a special block.");
    }
    Xsr::SetSpareLargePageMarks(spare);
}

// 512-word pages of a 16-bit bus keep an erased spare area, or get the
// 8-bit spare values.
void BBMgr_GBBM2::SpareSmallX16(u8* page, u8* spare, u32 special_block) {
    if (m_smallSpareAnyWidth) SetSpareAreaValues(page, spare, special_block);
    else std::memset(spare, 0xFF, m_spare_sz_bytes);
}

void BBMgr_GBBM2::SpareLarge(u8* page, u8* spare, u32 special_block) {
    SetSpareAreaValuesLargeDW(page, spare, special_block);
}

u32 BBMgr_GBBM2::SwapEndian(u32 v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

int BBMgr_GBBM2::PCBBufferGenerate() {
    CalculateReplacementBlks();
    int stop = 0;
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        std::memset(m_pUBMP[d], 0xFF, m_PCBPageBytes);
        std::memset(m_pLBMP[d], 0xFF, m_PCBPageBytes);
        if (MapTooSmall(d, Xsr::kMapRecordsPerSector, {m_pULockPCB[d], m_pLockPCB[d]}, stop)) continue;
        const u32 count = m_bad_blk_cnt[d];
        const BadBlkTable* list = m_bad_blk_table[d];

        Xsr::BuildPcbPage(m_pULockPCB[d], m_PCBPageBytes, Xsr::kULockSignature, m_special[kUpcb2][d]);
        FinishBuffer(m_pULockPCB[d], 0);

        Xsr::BuildPcbPage(m_pLockPCB[d], m_PCBPageBytes, Xsr::kLockSignature, m_special[kLpcb][d]);
        FinishBuffer(m_pLockPCB[d], 2);

        Xsr::BuildMapSectors(m_pUBMP[d], m_PCBPageBytes, list, count, m_UnlockedAreaStartBlk,
                             m_usRBAStartNo, m_usRBAStartNo, 1, Xsr::kMapHeader);
        FinishBuffer(m_pUBMP[d], 3);

        Xsr::BuildMapSectors(m_pLBMP[d], m_PCBPageBytes, list, count, 0, m_UnlockedAreaStartBlk,
                             m_usRBAStartNo, 1, Xsr::kMapHeader);
        FinishBuffer(m_pLBMP[d], 4);
    }
    return stop;
}

void BBMgr_GBBM2::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                              ImagePageInfo& info) {
    u32 i = 0;
    if (!SpecialPageIndex(block, page, mode, data, info, i)) return;

    using Xsr::SectorSrc;
    mode = DATA_MODE_PER_DUT;
    switch (m_page_size) {
        case 512:
            if (i == 2 && (page == 2 || page == 3)) {
                // Two pages of the LPCB carry the image's own data.
                BadBlockMgr::PageDataGet(block, page, mode, data, info);
                return;
            }
            for (int d = 0; d < MAX_SOCKET_NUM; d++) {
                if (i == 1 || page == 2 || page == 3) data[d] = m_pFFPage;
                else if (page <= 1) data[d] = i == 0 ? m_pULockPCB[d] : m_pLockPCB[d];
                else data[d] = i == 0 ? m_pUBMP[d] : m_pLBMP[d];
            }
            return;
        case 1024: {
            if (i == 1 || page >= 2) {
                for (int d = 0; d < MAX_SOCKET_NUM; d++) data[d] = m_pFFPage;
                return;
            }
            u8* image = nullptr;
            if (i == 2 && page == 0) {
                DATA_MODE_E m;
                u8* ptrs[MAX_SOCKET_NUM];
                BadBlockMgr::PageDataGet(block, 0, m, ptrs, info);
                image = ptrs[0];
            }
            for (int d = 0; d < MAX_SOCKET_NUM; d++) {
                u8* dst = m_pScratch[d];
                if (page == 0) {
                    const u8* pcb = i == 0 ? m_pULockPCB[d] : m_pLockPCB[d];
                    if (image) {
                        std::memcpy(dst, image, m_page_sz_bytes);
                        const SectorSrc s[4] = {{SectorSrc::COPY, pcb}, {SectorSrc::COPY, pcb},
                                                {SectorSrc::KEEP, nullptr},
                                                {SectorSrc::KEEP, nullptr}};
                        const u8* const c[4] = {pcb, pcb, nullptr, nullptr};
                        Xsr::AssembleFourSector(dst, s, c, 0);
                    } else {
                        std::memset(dst, 0xFF, m_PCBPageBytes);
                        const SectorSrc s[4] = {{SectorSrc::COPY, pcb}, {SectorSrc::COPY, pcb},
                                                {SectorSrc::FILL, nullptr},
                                                {SectorSrc::FILL, nullptr}};
                        const u8* const c[4] = {pcb, pcb, m_pFFPage, m_pFFPage};
                        Xsr::AssembleFourSector(dst, s, c, 0);
                    }
                } else {
                    Xsr::AssembleMapPage(dst, m_PCBPageBytes, i == 0 ? m_pUBMP[d] : m_pLBMP[d], nullptr);
                }
                data[d] = dst;
            }
            return;
        }
        case 2048:
        case 256:
            BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, ReportFile(), "Under development.");
        default:
            ramlog_printf("m_page_size = %d\n", (int)m_page_size);
            BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, ReportFile(), "Not defined spare area.");
    }
}
