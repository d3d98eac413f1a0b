// "Samsung GBBM2" (see BBMgr_GBBM2.h).
#include "bbm_schemes/xsr_gbbm/BBMgr_GBBM2.h"

#include <cstdio>
#include <cstring>

#include "bbm_schemes/xsr_gbbm/XsrPcbFormat.h"
#include "ImagePageInfo.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(33, "Samsung GBBM2", "..\\BBMgr_GBBM2", BBMgr_GBBM2)

// ---- object ----

BBMgr_GBBM2::BBMgr_GBBM2(BB_SCHEME_CTOR_ARGS)
    : BadBlockMgr(BB_SCHEME_CTOR_PASS),
      m_bus_width(data_width),
      m_usRBAStartNo(0),
      m_usRBABlkAmount(0),
      m_usUBAStartNo(0),
      m_UnlockedAreaStartBlk(0),
      m_ImgUserBlks(0),
      m_PCBPageBytes(0),
      m_pFFPage(nullptr) {
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        m_UPCB1_blk[d] = m_UPCB2_blk[d] = m_LPCB_blk[d] = 0;
        m_pULockPCB[d] = m_pLockPCB[d] = m_pUBMP[d] = m_pLBMP[d] = m_pScratch[d] = nullptr;
    }
}

BBMgr_GBBM2::~BBMgr_GBBM2() {
    ramlog_printf("BBMgr_GBBM2: dtor\n");
    FreeBuffers();
}

void BBMgr_GBBM2::FreeBuffers() {
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        u8** bufs[] = {&m_pULockPCB[d], &m_pLockPCB[d], &m_pUBMP[d], &m_pLBMP[d], &m_pScratch[d]};
        for (u8** b : bufs) {
            BBHeapFree(*b);
            *b = nullptr;
        }
    }
    BBHeapFree(m_pFFPage);
    m_pFFPage = nullptr;
}

void BBMgr_GBBM2::AllocBuffers() {
    FreeBuffers();
    auto take = [&](u8*& b) {
        b = (u8*)BBAlloc(m_PCBPageBytes, 1, "the PCB page buffers", __LINE__, kFile);
        std::memset(b, 0xFF, m_PCBPageBytes);
    };
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        take(m_pULockPCB[d]);
        take(m_pLockPCB[d]);
        take(m_pUBMP[d]);
        take(m_pLBMP[d]);
        take(m_pScratch[d]);
    }
    take(m_pFFPage);
}

// The page layouts need a 512-byte PCB sector in the main area and either the
// 16-byte spare of a 512-byte page or the 2048 + 64-byte four-sector page.
void BBMgr_GBBM2::CheckGeometry() {
    char msg[96];
    switch (m_page_size) {
        case 512:
            if (m_dev_word_size == 1) {
                if (m_spare_sz_bytes < Xsr::kChunkBytes) {
                    std::snprintf(msg, sizeof msg,
                                  "Spare area of %u bytes is too small, %u bytes needed",
                                  (unsigned)m_spare_sz_bytes, (unsigned)Xsr::kChunkBytes);
                    BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, msg);
                }
            } else if (m_dev_word_size != 2) {
                ramlog_printf("m_page_size = %d\n", (int)m_page_size);
                BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "Not defined spare area.");
            }
            return;
        case 1024:
            if (m_dev_word_size != 2) {
                BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "Pages of 1024 main bytes on an 8-bit bus are not supported");
            }
            if (m_spare_sz_bytes < Xsr::kFourSectorSpareBytes) {
                std::snprintf(msg, sizeof msg,
                              "Spare area of %u bytes is too small, %u bytes needed",
                              (unsigned)m_spare_sz_bytes, (unsigned)Xsr::kFourSectorSpareBytes);
                BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, msg);
            }
            return;
        case 2048:
        case 256:
            BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "Under development.");
        default:
            ramlog_printf("m_page_size = %d\n", (int)m_page_size);
            BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "Not defined spare area.");
    }
}

void BBMgr_GBBM2::Initialize() {
    char line[96];
    u32 unlocked = 0, rbaLen = 0;
    SFValueGetPrivate("Unlocked area: Start block", &unlocked, __LINE__, kFile);
    SFValueGetPrivate(m_spec_func_RBA_size, &rbaLen, __LINE__, kFile);
    // The lists hold the bad blocks that the RBA can replace besides the
    // special blocks; a shorter RBA cannot even hold those.
    if (rbaLen < kSpecialBlocks) {
        std::snprintf(line, sizeof line,
                      "RBA area of %u blocks is too small for the %u special blocks",
                      (unsigned)rbaLen, (unsigned)kSpecialBlocks);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }
    // The RBA lies inside the device: checked before the lists are sized
    // from it.
    if (rbaLen > m_dev_blocks)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "RBA area exceeds device size.");
    m_blk_bad_max = rbaLen - kSpecialBlocks;
    CheckGeometry();

    BadBlockMgr::Initialize();

    m_PCBPageBytes = (m_page_size + m_spare_sz_words) * m_dev_word_size;
    AllocBuffers();

    SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, __LINE__, kFile);
    SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, __LINE__, kFile);
    std::snprintf(line, sizeof line, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d",
                  (int)m_usRBAStartNo, (int)m_usRBABlkAmount);
    m_flash_api_p->EvtLogPost(line);

    SFValueGetPrivate(m_spec_func_UBA_start, &m_usUBAStartNo, __LINE__, kFile);
    std::snprintf(line, sizeof line, "m_usUBAStartNo=%d", (int)m_usUBAStartNo);
    m_flash_api_p->EvtLogPost(line);

    u32 osStart = 0, osBlocks = 0;
    SFValueGetPrivate("OS: Start block", &osStart, __LINE__, kFile);
    SFValueGetPrivate("OS: Number of blocks", &osBlocks, __LINE__, kFile);

    m_UnlockedAreaStartBlk = unlocked;
    std::snprintf(line, sizeof line, "m_UnlockedAreaStartBlk=%d", (int)m_UnlockedAreaStartBlk);
    m_flash_api_p->EvtLogPost(line);

    const u64 rbaEnd = (u64)m_usRBAStartNo + m_usRBABlkAmount;
    if (m_img_blocks > m_dev_blocks) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Image blks exceed device blks");
    if (m_usUBAStartNo >= m_dev_blocks) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "UBA area exceeds device size.");
    if (rbaEnd > m_dev_blocks) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "RBA area exceeds device size.");
    if (rbaEnd != m_dev_blocks)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "RBA area is not at the end of the device");
    if (m_usRBAStartNo <= m_usUBAStartNo && m_usUBAStartNo <= rbaEnd)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "UBA start block is in RBA area.");
    if (m_UnlockedAreaStartBlk < m_usUBAStartNo)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Start of second partition is below UBA start");
    if (m_UnlockedAreaStartBlk >= m_usRBAStartNo)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Start of second partition overlaps with RBA area");

    // The user area is what the image holds beyond the blocks below the UBA
    // and the RBA; an image that does not even cover those has none.
    u64 notUser = m_usUBAStartNo;
    if (m_usRBAStartNo > m_usUBAStartNo) notUser += m_usRBABlkAmount;
    if (m_img_blocks < notUser) {
        std::snprintf(line, sizeof line,
                      "Image blks (%u) are fewer than UBA start plus RBA blocks (%u)",
                      (unsigned)m_img_blocks, (unsigned)notUser);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }
    m_ImgUserBlks = (u32)(m_img_blocks - notUser);
    // Until the first set of devices is read, the special blocks are those
    // of a device without bad blocks (the lists are still empty).
    CalculateReplacementBlks();

    for (u32 b = NumBlocksReadGet(); b < NumBlocksProgGet(); b++) {
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 1);
        m_flash_api_p->BlockEnableSet(BLK_LIST_ERASE, b, 1);
    }
    m_flash_api_p->BlockEnableCommit();
}

u32 BBMgr_GBBM2::NumBlocksProgGet() { return m_ImgUserBlks + kSpecialBlocks; }

u32 BBMgr_GBBM2::NumBlocksReadGet() { return m_ImgUserBlks; }

u32 BBMgr_GBBM2::NumWordsProgPerPageGet(u32 block, u32 /*page*/) {
    if (m_prog_spare || block >= m_ImgUserBlks) return m_page_size + m_spare_sz_words;
    return m_page_size;
}

u32 BBMgr_GBBM2::NumWordsReadPerPageGet(u32 /*block*/, u32 /*page*/) {
    if (m_prog_spare == 1) return m_page_size + m_spare_sz_words;
    return m_page_size;
}

void BBMgr_GBBM2::BlockNumTranslate(u32 logical, u32* physical) {
    if (logical > NumBlocksProgGet()) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    if (logical < m_ImgUserBlks) {
        u64 p = (u64)m_usUBAStartNo + logical;
        if (m_usUBAStartNo <= m_usRBAStartNo && m_usRBAStartNo <= p) p += m_usRBABlkAmount;
        for (int d = 0; d < MAX_SOCKET_NUM; d++) physical[d] = (u32)p;
        for (int d = 0; d < MAX_SOCKET_NUM; d++) {
            if (p >= m_dev_blocks)
                BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "effective block number exceeds device size");
            const BadBlkTable* list = m_bad_blk_table[d];
            for (u32 r = 0; r < m_bad_blk_cnt[d]; r++) {
                if (list[r].dwBadBlk == p) {
                    physical[d] = list[r].dwReplaceBlk;
                    break;
                }
            }
        }
        return;
    }
    const u32 i = logical - m_ImgUserBlks;
    if (i >= kSpecialBlocks) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    const u32* table = i == 0 ? m_UPCB1_blk : i == 1 ? m_UPCB2_blk : m_LPCB_blk;
    for (int d = 0; d < MAX_SOCKET_NUM; d++) physical[d] = table[d];
}

bool BBMgr_GBBM2::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return PCBBufferGenerate() != 0;
}

void BBMgr_GBBM2::NewImageDataNotify() {}

int BBMgr_GBBM2::CalculateReplacementBlks() {
    Xsr::AllocLayout layout{m_dev_blocks, m_usRBAStartNo, m_UnlockedAreaStartBlk, 2, 1, 0};
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        u32 bottom[2], top[1];
        if (!Xsr::AllocateSocket(layout, m_bad_blk_table[d], m_bad_blk_cnt[d], bottom, top))
            BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "RBA table overflow");
        m_UPCB1_blk[d] = bottom[0];
        m_UPCB2_blk[d] = bottom[1];
        m_LPCB_blk[d] = top[0];
    }
    return 0;
}

void BBMgr_GBBM2::SetSpareAreaValues(u8* page, u8* spare, u32 special_block) {
    Xsr::SetSpareSmallPage(page, spare, special_block, m_usRBAStartNo, m_pages_per_block,
                           m_dev_blocks);
}

void BBMgr_GBBM2::SetSpareAreaValuesLargeDW(u8* /*page*/, u8* spare, u32 special_block) {
    if (special_block > 4) {
        ramlog_printf("special_block = %d\n", (int)special_block);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "Not a special block.");
    }
    Xsr::SetSpareLargePageMarks(spare);
}

u32 BBMgr_GBBM2::SwapEndian(u32 v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void BBMgr_GBBM2::FinishBuffer(u8* buf, u32 special_block) {
    u8* spare = buf + m_mainarea_sz_bytes;
    switch (m_page_size) {
        case 512:
            if (m_dev_word_size == 1) SetSpareAreaValues(buf, spare, special_block);
            else std::memset(spare, 0xFF, m_spare_sz_bytes);
            break;
        case 1024:
        case 2048:
            SetSpareAreaValuesLargeDW(buf, spare, special_block);
            break;
        case 256:
            BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "Under development.");
        default:
            ramlog_printf("m_page_size = %d\n", (int)m_page_size);
            BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "Not defined spare area.");
    }
    if (Xsr::PairSwapWanted(m_flash_api_p, m_dev_word_size)) SwapEndianBuff(buf, m_PCBPageBytes);
}

int BBMgr_GBBM2::PCBBufferGenerate() {
    CalculateReplacementBlks();
    int stop = 0;
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        std::memset(m_pUBMP[d], 0xFF, m_PCBPageBytes);
        std::memset(m_pLBMP[d], 0xFF, m_PCBPageBytes);
        const u32 count = m_bad_blk_cnt[d];
        if (count > Xsr::kMapRecordsPerSector) {
            // Nothing of an earlier set of devices may reach this socket.
            std::memset(m_pULockPCB[d], 0xFF, m_PCBPageBytes);
            std::memset(m_pLockPCB[d], 0xFF, m_PCBPageBytes);
            char line[80];
            std::snprintf(line, sizeof line, "Map table is too small for %d blocks on DUT%d \n",
                          (int)count, d + 1);
            if (FailDut(d, line)) stop = 1;
            continue;
        }
        const BadBlkTable* list = m_bad_blk_table[d];

        Xsr::BuildPcbPage(m_pULockPCB[d], m_PCBPageBytes, Xsr::kULockSignature, m_UPCB2_blk[d]);
        FinishBuffer(m_pULockPCB[d], 0);

        Xsr::BuildPcbPage(m_pLockPCB[d], m_PCBPageBytes, Xsr::kLockSignature, m_LPCB_blk[d]);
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
    if (block > NumBlocksProgGet() || page > m_pages_per_block)
        BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    if (block < m_ImgUserBlks) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    const u32 i = block - m_ImgUserBlks;
    if (i >= kSpecialBlocks) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);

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
                    const u8* map = i == 0 ? m_pUBMP[d] : m_pLBMP[d];
                    std::memset(dst, 0xFF, m_PCBPageBytes);
                    const SectorSrc s[4] = {{SectorSrc::COPY, map}, {SectorSrc::COPY, map},
                                            {SectorSrc::HEADER, map}, {SectorSrc::HEADER, map}};
                    const u8* const c[4] = {map, map, map, map};
                    Xsr::AssembleFourSector(dst, s, c, 0);
                }
                data[d] = dst;
            }
            return;
        }
        case 2048:
        case 256:
            BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "Under development.");
        default:
            ramlog_printf("m_page_size = %d\n", (int)m_page_size);
            BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "Not defined spare area.");
    }
}
