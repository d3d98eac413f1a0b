// "Samsung GBBM2.2 For PIA File" (see BBMgr_GBBM2_PIA_RFS121.h).
#include "bbm_schemes/xsr_gbbm/BBMgr_GBBM2_PIA_RFS121.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "ecc/Hamming.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(77, "Samsung GBBM2.2 For PIA File", "..\\BBMgr_GBBM2_PIA_RFS121",
                       BBMgr_GBBM2_PIA_RFS121)

BBMgr_GBBM2_PIA_RFS121::BBMgr_GBBM2_PIA_RFS121(BB_SCHEME_CTOR_ARGS)
    : BBMgr_GBBM2_PIA_RFS121(BB_SCHEME_CTOR_PASS, "BBMgr_GBBM2_PIA_RFS121", true, 4, 2) {}

BBMgr_GBBM2_PIA_RFS121::BBMgr_GBBM2_PIA_RFS121(BB_SCHEME_CTOR_ARGS, const char* className, bool ctorLine,
                                               u32 numBottom, u32 numTop)
    : XsrScheme(BB_SCHEME_CTOR_PASS, numBottom, numTop),
      m_partition_num(0),
      m_className(className),
      m_markedFill(false),
      m_pEmptyBMP(nullptr) {
    for (Xsr::PartEntry& e : m_pPartEntries) e = Xsr::PartEntry{0, 0, 0, 0};
    for (int d = 0; d < MAX_SOCKET_NUM; d++)
        m_pULockPCB[d] = m_pXSRPartPage[d] = m_pLockPCB[d] = m_pUBMP[d] = m_pLBMP[d] = nullptr;
    if (ctorLine) ramlog_printf("%s::ctor\n", m_className);
}

BBMgr_GBBM2_PIA_RFS121::~BBMgr_GBBM2_PIA_RFS121() { ramlog_printf("%s: dtor\n", m_className); }

BBMgr_GBBM2_PIA_RFS121::Role BBMgr_GBBM2_PIA_RFS121::SpecialRole(u32 i) const {
    switch (i) {
        case kRba1:
        case kRba2:
            return kErasedCommon;
        case kFirstUpcb:
            return kUpcbPages;
        case kFirstLpcb:
            return kLpcbPages;
        default:
            return kErasedPerDut;
    }
}

const char* BBMgr_GBBM2_PIA_RFS121::ReportFile() const { return kFile; }

void BBMgr_GBBM2_PIA_RFS121::AfterSocketAllocated(int d) {
    PostFirstBlocksLine(d, m_special[kFirstUpcb][d], m_special[kFirstLpcb][d]);
}

void BBMgr_GBBM2_PIA_RFS121::ReadPartitions() {
    InitializePartInfo(false);
    m_partition_num = (u8)PartitionsWithStart();
    ramlog_printf("m_partition_num = %d\n", (int)m_partition_num);
}

// 512-word pages of a 16-bit bus carry marks at spare bytes 5 and 21; the
// four-sector pages are 2048 bytes on either bus.
XsrScheme::GeometryRule BBMgr_GBBM2_PIA_RFS121::Geometry() const { return {true, 22}; }

void BBMgr_GBBM2_PIA_RFS121::Initialize() {
    ReadPartitions();
    ReadRbaLength(Geometry());
    BadBlockMgr::Initialize();

    TakeSocketPages({m_pULockPCB, m_pXSRPartPage, m_pLockPCB, m_pUBMP, m_pLBMP});

    ReadRbaAndUba(true);
    PostUnlockedLine();
    CheckAreas();
    CalculateReplacementBlks();
    // The special blocks are the logical blocks after the user area.
    SelectBlocks(m_ImgUserBlks, NumBlocksProgGet());
}

u32 BBMgr_GBBM2_PIA_RFS121::NumBlocksReadGet() { return m_ImgUserBlks + NumSpecial(); }

void BBMgr_GBBM2_PIA_RFS121::GetECC(const u8* data, u8* out) { GetECC4Byte(data, out); }

void BBMgr_GBBM2_PIA_RFS121::SetSpareAreaValuesLargeDW(u8* page, u8* spare, u32 special_block) {
    if (special_block > 4) {
        ramlog_printf("special_block = %d\n", (int)special_block);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "Not a special block.");
    }
    Xsr::SetSpareLargePageMarks(spare);
    GetECC(page, spare + 8);
    std::memset(spare + 12, 0xFF, 4);
}

void BBMgr_GBBM2_PIA_RFS121::BuildSocketPages(int d, const u8* partSignature, u32 partVersion, u8 partTail,
                                              u32 lockBlock, u32 lockedFrom, const u8* lockedHeader) {
    const u32 bytes = m_PCBPageBytes;
    const BadBlkTable* list = m_bad_blk_table[d];
    const u32 count = m_bad_blk_cnt[d];
    const u32 upcb2 = m_special[m_numBottom - 1][d];
    Xsr::BuildPcbPage(m_pULockPCB[d], bytes, Xsr::kULockSignature, upcb2);
    FinishBuffer(m_pULockPCB[d], 0);
    Xsr::BuildPartiPage(m_pXSRPartPage[d], bytes, partSignature, partVersion, m_partition_num, m_pPartEntries,
                        m_mainarea_sz_bytes, partTail);
    FinishBuffer(m_pXSRPartPage[d], 1);
    Xsr::BuildPcbPage(m_pLockPCB[d], bytes, Xsr::kLockSignature, lockBlock);
    FinishBuffer(m_pLockPCB[d], 2);
    Xsr::BuildMapSectors(m_pUBMP[d], bytes, list, count, m_UnlockedAreaStartBlk, m_usRBAStartNo, m_usRBAStartNo, 1,
                         Xsr::kMapHeader);
    FinishBuffer(m_pUBMP[d], 3);
    Xsr::BuildMapSectors(m_pLBMP[d], bytes, list, count, lockedFrom, m_UnlockedAreaStartBlk, m_usRBAStartNo, 1,
                         lockedHeader);
    FinishBuffer(m_pLBMP[d], 4);
}

void BBMgr_GBBM2_PIA_RFS121::SpareLarge(u8* page, u8* spare, u32 special_block) {
    SetSpareAreaValuesLargeDW(page, spare, special_block);
}

int BBMgr_GBBM2_PIA_RFS121::PCBBufferGenerate() {
    BuildPartEntries(m_partition_num, m_pPartEntries);
    CalculateReplacementBlks();
    int stop = 0;
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        std::memset(m_pUBMP[d], 0xFF, m_PCBPageBytes);
        std::memset(m_pLBMP[d], 0xFF, m_PCBPageBytes);
        std::memset(m_pXSRPartPage[d], 0xFF, m_PCBPageBytes);
        if (MapTooSmall(d, Xsr::kMapRecordsPerSector, {m_pULockPCB[d], m_pLockPCB[d]}, stop)) continue;
        BuildSocket(d);
    }
    return stop;
}

void BBMgr_GBBM2_PIA_RFS121::BuildSocket(int d) {
    BuildSocketPages(d, (const u8*)Xsr::kPartiSignature, 0x00011000, 0xFF, m_special[kFirstLpcb][d], 0,
                     Xsr::kMapHeader);
}

void BBMgr_GBBM2_PIA_RFS121::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                         ImagePageInfo& info) {
    if (block == 511 && block >= m_ImgUserBlks)
        ramlog_printf("block_num = 511, blk_num = %d\n", (int)(block - m_ImgUserBlks));
    u32 i = 0;
    if (!SpecialPageIndex(block, page, mode, data, info, i)) return;

    const Role role = SpecialRole(i);
    if (role == kErasedCommon) DeliverFF(DATA_MODE_COMMON, mode, data);
    else if (role == kErasedPerDut) DeliverFF(DATA_MODE_PER_DUT, mode, data);
    else DeliverControlPage(role == kUpcbPages, page, mode, data);
    AfterSpecialDelivery(data);
}

void BBMgr_GBBM2_PIA_RFS121::DeliverFF(DATA_MODE_E m, DATA_MODE_E& mode, u8** data) {
    mode = m;
    for (int d = 0; d < MAX_SOCKET_NUM; d++) data[d] = m_pFFPage;
}

void BBMgr_GBBM2_PIA_RFS121::DeliverPerDut(u8* const* bufs, DATA_MODE_E& mode, u8** data) {
    mode = DATA_MODE_PER_DUT;
    for (int d = 0; d < MAX_SOCKET_NUM; d++) data[d] = bufs[d];
}

void BBMgr_GBBM2_PIA_RFS121::DeliverControlPage(bool upcb, u32 page, DATA_MODE_E& mode, u8** data) {
    using Xsr::SectorSrc;
    switch (m_page_size) {
        case 512:
            if (m_dev_word_size == 1) {
                if (page <= 1) DeliverPerDut(upcb ? m_pULockPCB : m_pLockPCB, mode, data);
                else if (page <= 3) upcb ? DeliverFF(DATA_MODE_PER_DUT, mode, data) : DeliverPerDut(m_pXSRPartPage, mode, data);
                else DeliverPerDut(upcb ? m_pUBMP : m_pLBMP, mode, data);
                return;
            }
            if (m_dev_word_size == 2) {
                u8* const* src = nullptr;
                if (page == 0) src = upcb ? m_pULockPCB : m_pLockPCB;
                else if (page == 1) src = upcb ? nullptr : m_pXSRPartPage;
                else if (page <= 3) src = upcb ? m_pUBMP : m_pLBMP;
                else return DeliverFF(DATA_MODE_COMMON, mode, data);
                if (!src) return DeliverFF(DATA_MODE_PER_DUT, mode, data);
                for (int d = 0; d < MAX_SOCKET_NUM; d++) {
                    Xsr::AssembleDoubled(m_pScratch[d], src[d], m_PCBPageBytes);
                    data[d] = m_pScratch[d];
                }
                mode = DATA_MODE_PER_DUT;
                return;
            }
            UnsupportedPageSize();
        case 1024:
        case 2048:
            if (page >= 2) return DeliverFF(DATA_MODE_PER_DUT, mode, data);
            for (int d = 0; d < MAX_SOCKET_NUM; d++) {
                u8* dst = m_pScratch[d];
                std::memset(dst, 0xFF, m_PCBPageBytes);
                if (page == 0) {
                    const u8* pcb = upcb ? m_pULockPCB[d] : m_pLockPCB[d];
                    const u8* second = upcb ? m_pFFPage : m_pXSRPartPage[d];
                    const SectorSrc s[4] = {{SectorSrc::COPY, pcb}, {SectorSrc::COPY, pcb},
                                            {SectorSrc::COPY, second}, {SectorSrc::COPY, second}};
                    const u8* const c[4] = {pcb, pcb, second, second};
                    Xsr::AssembleFourSector(dst, s, c, 0);
                    if (upcb && m_markedFill)
                        for (u32 k = 2; k < 4; k++) {
                            static const u8 kMark[4] = {0x01, 0xF8, 0x00, 0x00};
                            std::memcpy(dst + k * Xsr::kSectorBytes + 4, kMark, 4);
                            dst[Xsr::kFourSectorMainBytes + k * Xsr::kChunkBytes + 4] = 0xFE;
                        }
                } else {
                    Xsr::AssembleMapPage(dst, m_PCBPageBytes, upcb ? m_pUBMP[d] : m_pLBMP[d], m_pEmptyBMP);
                }
                data[d] = dst;
            }
            mode = DATA_MODE_PER_DUT;
            return;
        default:
            UnsupportedPageSize();
    }
}
