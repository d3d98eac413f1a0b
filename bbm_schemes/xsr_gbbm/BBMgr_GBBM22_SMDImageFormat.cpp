// "GBBM v2.2 for SMD Image Format" (see BBMgr_GBBM22_SMDImageFormat.h).
#include "bbm_schemes/xsr_gbbm/BBMgr_GBBM22_SMDImageFormat.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(95, "GBBM v2.2 for SMD Image Format", "..\\BBMgr_GBBM22_SMDImageFormat",
                       BBMgr_GBBM22_SMDImageFormat)

BBMgr_GBBM22_SMDImageFormat::BBMgr_GBBM22_SMDImageFormat(BB_SCHEME_CTOR_ARGS)
    : BBMgr_GBBM22_SMDImageFormat(BB_SCHEME_CTOR_PASS, "BBMgr_GBBM22_SMDImageFormat") {}

BBMgr_GBBM22_SMDImageFormat::BBMgr_GBBM22_SMDImageFormat(BB_SCHEME_CTOR_ARGS, const char* className)
    : XsrScheme(BB_SCHEME_CTOR_PASS, 4, 2), m_EPIAID(0), m_EPIASize(0), m_className(className) {
    std::memset(m_EPIAInf, 0xFF, sizeof m_EPIAInf);
    for (int d = 0; d < MAX_SOCKET_NUM; d++)
        m_pULockPCB[d] = m_pXSRPartPage[d] = m_pUBMP[d] = m_pLBMP[d] = m_pLockPCB[d] = m_pEPIAPage[d] =
            m_pULockPCB2[d] = nullptr;
    ramlog_printf("%s::ctor\n", m_className);
}

// The work-space buffers stay the host's.
BBMgr_GBBM22_SMDImageFormat::~BBMgr_GBBM22_SMDImageFormat() { ramlog_printf("%s: dtor\n", m_className); }

const char* BBMgr_GBBM22_SMDImageFormat::ReportFile() const { return kFile; }

void BBMgr_GBBM22_SMDImageFormat::AfterSocketAllocated(int d) {
    PostFirstBlocksLine(d, m_special[kFirstUpcb][d], m_special[kFirstLpcb][d]);
}

void BBMgr_GBBM22_SMDImageFormat::ReadEpiaText(const char* name, u8* dst) {
    // At most the text's own length; the rest stays 0xFF.
    char* text = nullptr;
    if (m_flash_api_p->FeatureStringGet(name, &text) == 0 || text == nullptr) return;
    std::memcpy(dst, text, strnlen(text, kEpiaInfBytes));
}

void BBMgr_GBBM22_SMDImageFormat::Initialize() {
    const char* f = ReportFile();
    ReadNumberedPartitions();
    // 512-word pages of a 16-bit bus carry marks at spare bytes 5 and 21.
    ReadRbaLength({true, 22});
    BadBlockMgr::Initialize();

    m_PCBPageBytes = (m_page_size + m_spare_sz_words) * m_dev_word_size;
    void* base = nullptr;
    const u32 size = m_flash_api_p->WorkSpaceGet(&base);
    if (base == nullptr || (u64)size < (u64)kWorkPages * m_PCBPageBytes)
        BBErrorReport(ERR_CHECK_DATABASE, __LINE__, f, "Work Space not large enough, check Database !!!");
    u8** const kinds[7] = {m_pULockPCB, m_pXSRPartPage, m_pUBMP,     m_pLBMP,
                           m_pLockPCB,  m_pEPIAPage,    m_pULockPCB2};
    for (u32 k = 0; k < 7; k++)
        for (u32 d = 0; d < MAX_SOCKET_NUM; d++) {
            kinds[k][d] = (u8*)base + (4 * k + d) * m_PCBPageBytes;
            std::memset(kinds[k][d], 0xFF, m_PCBPageBytes);
        }
    TakeScratchPages();

    ReadRbaAndUba(true);
    PostUnlockedLine();

    SFValueGetPrivate("EPIAID", &m_EPIAID, __LINE__, f);
    SFValueGetPrivate("EPIASize", &m_EPIASize, __LINE__, f);
    std::memset(m_EPIAInf, 0xFF, sizeof m_EPIAInf);
    ReadEpiaText("EPIAInf1", m_EPIAInf);
    ReadEpiaText("EPIAInf2", m_EPIAInf + kEpiaInfBytes);

    CheckAreas();
    CalculateReplacementBlks();
    // The special blocks are the logical blocks after the user area.
    SelectBlocks(m_ImgUserBlks, NumBlocksProgGet());
}

u32 BBMgr_GBBM22_SMDImageFormat::NumBlocksReadGet() { return m_ImgUserBlks; }

u32 BBMgr_GBBM22_SMDImageFormat::MapLimit() const {
    return m_mainarea_sz_bytes >= Xsr::kFourSectorMainBytes ? 2 * Xsr::kMapRecordsPerSector
                                                            : Xsr::kMapRecordsPerSector;
}

int BBMgr_GBBM22_SMDImageFormat::PCBBufferGenerate() {
    Xsr::PartEntry entries[Xsr::kMaxPartEntries];
    for (u32 k = 0; k < m_partCount; k++)
        entries[k] = {m_dwDevicePartitionID[k], m_dwDevicePartitionAttribute[k], m_dwDevicePartitionStart[k],
                      m_dwDevicePartitionLength[k]};
    CalculateReplacementBlks();

    int stop = 0;
    const u32 bytes = m_PCBPageBytes;
    u32 sectors = m_mainarea_sz_bytes / Xsr::kSectorBytes;
    if (sectors > 4) sectors = 4;
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        std::memset(m_pUBMP[d], 0xFF, bytes);
        std::memset(m_pLBMP[d], 0xFF, bytes);
        std::memset(m_pXSRPartPage[d], 0xFF, bytes);
        std::memset(m_pEPIAPage[d], 0xFF, bytes);
        if (MapTooSmall(d, MapLimit(), {m_pULockPCB[d], m_pULockPCB2[d], m_pLockPCB[d]}, stop)) continue;
        const u32 count = m_bad_blk_cnt[d];
        const BadBlkTable* list = m_bad_blk_table[d];
        Xsr::BuildPcbPage(m_pULockPCB[d], bytes, Xsr::kULockSignature, m_special[kSecondUpcb][d]);
        FinishBuffer(m_pULockPCB[d], 0);
        Xsr::BuildPartiPage(m_pXSRPartPage[d], bytes, (const u8*)Xsr::kPartiSignature, 0x00011000, m_partCount,
                            entries, m_mainarea_sz_bytes, 0xFF);
        FinishBuffer(m_pXSRPartPage[d], 1);
        Xsr::BuildPcbPage(m_pLockPCB[d], bytes, Xsr::kLockSignature, m_special[kSecondLpcb][d]);
        FinishBuffer(m_pLockPCB[d], 2);
        Xsr::BuildMapSectors(m_pUBMP[d], bytes, list, count, m_UnlockedAreaStartBlk, m_usRBAStartNo,
                             m_usRBAStartNo, sectors, Xsr::kMapHeader);
        FinishBuffer(m_pUBMP[d], 3);
        Xsr::BuildMapSectors(m_pLBMP[d], bytes, list, count, 0, m_UnlockedAreaStartBlk, m_usRBAStartNo, sectors,
                             Xsr::kMapHeader);
        FinishBuffer(m_pLBMP[d], 4);
        Xsr::BuildPcbPage(m_pULockPCB2[d], bytes, Xsr::kULockSignature, m_special[kFirstUpcb][d]);
        FinishBuffer(m_pULockPCB2[d], 5);
        u8* ep = m_pEPIAPage[d];
        PutLE32(ep, m_EPIAID);
        PutLE32(ep + 4, m_EPIASize);
        std::memcpy(ep + 8, m_EPIAInf, 2 * kEpiaInfBytes);
        FinishBuffer(ep, 6);
    }
    return stop;
}

void BBMgr_GBBM22_SMDImageFormat::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                              ImagePageInfo& info) {
    u32 i = 0;
    if (!SpecialPageIndex(block, page, mode, data, info, i)) return;

    mode = DATA_MODE_PER_DUT;
    auto deliver = [&](u8* const* bufs) {
        for (int d = 0; d < MAX_SOCKET_NUM; d++) data[d] = bufs ? bufs[d] : m_pFFPage;
    };
    const bool special2 = i == kFirstUpcb, special3 = i == kSecondUpcb, special4 = i == kFirstLpcb;
    const bool x8 = m_dev_word_size == 1;
    if (!special2 && !special4 && !(special3 && m_page_size == 2048 && x8)) return deliver(nullptr);

    using Xsr::SectorSrc;
    switch (m_page_size) {
        case 512: {
            u8* const* src = nullptr;
            if (x8) {
                if (special3) src = nullptr;
                else if (page <= 1) src = special2 ? m_pULockPCB : m_pLockPCB;
                else if (page <= 3) src = special2 ? nullptr : m_pXSRPartPage;
                else src = special2 ? m_pUBMP : m_pLBMP;
                return deliver(src);
            }
            if (special3) return deliver(nullptr);
            if (page == 0) src = special2 ? m_pULockPCB : m_pLockPCB;
            else if (page == 1) src = special2 ? nullptr : m_pXSRPartPage;
            else if (page <= 3) src = special2 ? m_pUBMP : m_pLBMP;
            if (!src) return deliver(nullptr);
            for (int d = 0; d < MAX_SOCKET_NUM; d++) {
                Xsr::AssembleDoubled(m_pScratch[d], src[d], m_PCBPageBytes);
                data[d] = m_pScratch[d];
            }
            return;
        }
        case 1024:
        case 2048:
            if (page >= 2) return deliver(nullptr);
            for (int d = 0; d < MAX_SOCKET_NUM; d++) {
                u8* dst = m_pScratch[d];
                std::memset(dst, 0xFF, m_PCBPageBytes);
                if (page == 1) {
                    const u8* map = special4 ? m_pLBMP[d] : m_pUBMP[d];
                    const u8* s1 = map + Xsr::kSectorBytes;
                    const SectorSrc s[4] = {{SectorSrc::COPY, map}, {SectorSrc::COPY, map},
                                            {SectorSrc::COPY, s1}, {SectorSrc::COPY, s1}};
                    const u8* const c[4] = {map, map, map, map};
                    Xsr::AssembleFourSector(dst, s, c, 0xF);
                } else if (special4) {
                    const u8* lp = m_pLockPCB[d];
                    const u8* xp = m_pXSRPartPage[d];
                    const SectorSrc s[4] = {{SectorSrc::COPY, lp}, {SectorSrc::COPY, lp},
                                            {SectorSrc::COPY, xp}, {SectorSrc::COPY, xp}};
                    const u8* const c[4] = {lp, lp, xp, xp};
                    Xsr::AssembleFourSector(dst, s, c, 0xF);
                } else if (x8) {
                    // Both UPCB blocks: their own PCB page, then the EPIA
                    // page, every chunk UPCB #1's.
                    const u8* ul = special3 ? m_pULockPCB2[d] : m_pULockPCB[d];
                    const u8* ep = m_pEPIAPage[d];
                    const SectorSrc s[4] = {{SectorSrc::COPY, ul}, {SectorSrc::COPY, ul},
                                            {SectorSrc::COPY, ep}, {SectorSrc::COPY, ep}};
                    const u8* const c[4] = {m_pULockPCB[d], m_pULockPCB[d], m_pULockPCB[d], m_pULockPCB[d]};
                    Xsr::AssembleFourSector(dst, s, c, 0xF);
                } else {
                    const u8* ul = m_pULockPCB[d];
                    const SectorSrc s[4] = {{SectorSrc::COPY, ul}, {SectorSrc::COPY, ul},
                                            {SectorSrc::FILL, nullptr}, {SectorSrc::FILL, nullptr}};
                    const u8* const c[4] = {ul, ul, m_pFFPage, m_pFFPage};
                    Xsr::AssembleFourSector(dst, s, c, 0x3);
                }
                data[d] = dst;
            }
            return;
        default:
            UnsupportedPageSize();
    }
}
