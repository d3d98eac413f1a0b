/*
 * Redirects bad blocks below the reserved area to good blocks inside it and records the
 * replacements in a table written twice, in page 0 of two blocks just below that area. Initialize
 * fixes the layout and builds the filler page for the other pages of those blocks. For each socket
 * MapBlocks then fills the map and m_stBadBlkInfo, and BMPBufferGenerate turns that record into
 * the table page, so it needs MapBlocks to have run. PageDataGet hands out the finished pages.
 */
#include "bbm_schemes/tables/BBMgr_RBA_LGE25.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "bbm/BadBlockList.h"
#include "ecc/BCH.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(275, "RBALGE25", "..\\BBMgr_RBA_LGE25", BBMgrRBALGE25)

using namespace ReplaceTableCore;

namespace {
const u32 kSignature = 0x8192A5A7u;
const u32 kSector = 512;
const u32 kSectorSpare = 16;
// Leading spare bytes of each sector that the code protects; the code itself starts right after
// them.
const u32 kFreeBytes = 9;
}  // namespace

// With these numbers blocks 1976 to 1983 are the eight candidates for the two table copies, and
// the reserved area starts at 1984.
BBMgrRBALGE25::BBMgrRBALGE25(BB_SCHEME_CTOR_ARGS)
    : BBMgrRBALGE25(BB_SCHEME_CTOR_PASS, 1976, 1984, "BBMgrRBALGE25") {}

BBMgrRBALGE25::BBMgrRBALGE25(BB_SCHEME_CTOR_ARGS, u32 bbt_blk, u32 rba_start, const char* class_name)
    : RbaTableScheme(BB_SCHEME_CTOR_PASS, kFile),
      m_ImgUserBlks(0),
      m_BBTDupBlk(0),
      m_stBadBlkInfo{},
      m_FixedBBTBlk(bbt_blk),
      m_FixedRBAStart(rba_start),
      m_ClassName(class_name) {}

BBMgrRBALGE25::~BBMgrRBALGE25() { ramlog_printf("%s: dtor\n", m_ClassName); }

void BBMgrRBALGE25::Initialize() {
    m_usUBAStartNo = 0;
    // User blocks are numbered from 0, so their count is also the logical number of the first
    // table copy; the duplicate takes the next one.
    m_BBTBlk = m_ImgUserBlks = m_FixedBBTBlk;
    m_BBTDupBlk = m_FixedBBTBlk + 1;
    m_usRBAStartNo = m_FixedRBAStart;
    // A device that ends at or below the fixed reserved area has none.
    m_usRBABlkAmount = m_dev_blocks > m_usRBAStartNo ? m_dev_blocks - m_usRBAStartNo : 0;

    CheckAreaLayout(*this, kFile, m_usUBAStartNo, m_usRBAStartNo, m_usRBABlkAmount);
    // The page rule needs whole 512-byte sectors, each with its 16 spare
    // bytes, and the table page must hold an entry for every bad block.
    CheckSectorTablePage(*this, kFile, kTableHeaderBytes, kTableEntryBytes);
    BadBlockMgr::Initialize();

    const u32 pageBytes = m_mainarea_sz_bytes + m_spare_sz_bytes;
    // The filler buffer is taken once and kept when Initialize runs again; its contents are
    // rebuilt each time.
    if (!AllocMapsAndTables(0x00) || (!m_pFillPageBuf && !m_pFillPageBuf.Take(m_flash_api_p, pageBytes)))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "No enough host memory for the bad block tables");
    u8* fill = static_cast<u8*>(m_pFillPageBuf.get());
    std::memset(fill, 0x00, m_mainarea_sz_bytes);
    // The spare bytes must be 0xFF before the codes are computed, since the first nine of each
    // sector are part of the message.
    std::memset(fill + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
    SetSpareAreaValues(fill, fill + m_mainarea_sz_bytes);

    // Program list: nothing from the table blocks up but the two table
    // copies.
    for (u32 b = m_BBTBlk; b < m_dev_blocks; ++b) m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    // The range is switched off before the two copies are switched on; the other way round the
    // loop would drop them again.
    m_flash_api_p->BlockEnableCommit();
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, m_BBTBlk, 1);
    ramlog_printf("%d devices set enabled for BBT program\n", (int)m_BBTBlk);
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, m_BBTDupBlk, 1);
    ramlog_printf("%d devices set enabled for BBT duplicate program\n", (int)m_BBTDupBlk);
    m_flash_api_p->BlockEnableCommit();
}

// Main and spare areas lie apart in the page, so each sector's 512 data bytes and nine spare bytes
// are first joined into one 521-byte message. For sector 1 these are main bytes 512 to 1023 and
// spare bytes 16 to 24, with the code stored from spare byte 25.
void BBMgrRBALGE25::SetSpareAreaValues(u8* main, u8* spare) {
    const u32 mainBytes = m_mainarea_sz_words * m_dev_word_size;
    const u32 sectors = (mainBytes + kSector - 1) / kSector;
    for (u32 i = 0; i < sectors; ++i) {
        u8 msg[kSector + kFreeBytes];
        std::memcpy(msg, main + kSector * i, kSector);
        std::memcpy(msg + kSector, spare + kSectorSpare * i, kFreeBytes);
        nand_calculate_ecc_BRCM(msg, spare + kSectorSpare * i + kFreeBytes);
    }
}

// The user blocks plus both table copies: 1976 + 2 = 1978 with the default layout.
u32 BBMgrRBALGE25::NumBlocksProgGet() { return m_ImgUserBlks + 2; }

u32 BBMgrRBALGE25::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgrRBALGE25::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block != m_BBTBlk && block != m_BBTDupBlk) return;
    if (page == 0) {
        TablePagesPerDut(block, mode, data);
        return;
    }
    // The filler page is the same for every socket, so all pointers share one buffer.
    mode = DATA_MODE_COMMON;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = static_cast<u8*>(m_pFillPageBuf.get());
}

void BBMgrRBALGE25::MapBlocks(int d) {
    BadBlkTable* list = m_bad_blk_table[d];
    const u32 n = m_bad_blk_cnt[d];
    const u32 skt = SocketNumChange(d + 1);
    char text[100];
    m_stBadBlkInfo[d].dwSignature = kSignature;
    // The map's memory holds the replacements until the map is built.
    AreaUse use;
    u32* map = ReplaceBelowReserve(d, &use);
    // Bad blocks among the table blocks are left out of this count. Three bad user blocks and one
    // reserved block stepped over give 4.
    m_stBadBlkInfo[d].dwBadBlkCnt = BadBlockList::CountInRange(list, n, 0, (u64)m_BBTBlk - 1) + use.stepped;
    m_stBadBlkInfo[d].dwReDirectBlkIdx = use.next;
    ramlog_printf("m_stBadBlkInfo[skt].dwBadBlkCnt : %4X (%4X)\n", (unsigned)m_stBadBlkInfo[d].dwBadBlkCnt,
                  (unsigned)m_stBadBlkInfo[d].dwBadBlkCnt);
    ramlog_printf("m_stBadBlkInfo[skt].dwReDirectBlkIdx : %4X (%4X)\n",
                  (unsigned)m_stBadBlkInfo[d].dwReDirectBlkIdx, (unsigned)m_stBadBlkInfo[d].dwReDirectBlkIdx);
    MapUserArea(list, n, m_usUBAStartNo, m_usRBAStartNo, m_dev_blocks, map, skt);

    // The two copies: the first good block from the table block up and the
    // first good one from just below the reserved area down, above it.
    u32 main = m_BBTBlk;
    while (main < m_usRBAStartNo - 1 && BadBlockList::Contains(list, n, main)) ++main;
    // Searching from both ends keeps the copies as far apart as possible: with 1976 and 1983 bad,
    // main becomes 1977 and dup 1982.
    u32 dup = m_usRBAStartNo - 1;
    while (dup > main && BadBlockList::Contains(list, n, dup)) --dup;
    // Two different good blocks are needed. If main has reached the last block below the reserve,
    // or dup has come down to main, there is no room for a second copy.
    if (main >= m_usRBAStartNo - 1 || dup <= main) {
        std::snprintf(text, sizeof text, "Not enough blocks for bad block table area on DUT%u \n", (unsigned)skt);
        FailDut(d, text);
        // Neither copy gets a physical block on a socket that fails here.
        map[m_BBTBlk] = map[m_BBTDupBlk] = 0xFFFFFFFFu;
    } else {
        ramlog_printf("%d ==> %d\n", (int)m_BBTBlk, (int)main);
        ramlog_printf("%d ==> %d\n", (int)m_BBTDupBlk, (int)dup);
        map[m_BBTBlk] = main;
        map[m_BBTDupBlk] = dup;
    }
    ramlog_printf("fill a dwBlockMap End\n");
    // Set on both paths, so the map counts as built even when the table copies found no place.
    m_MapBuilt[d] = 1;
}

void BBMgrRBALGE25::BMPBufferGenerate(int d) {
    const BadBlkInfo& info = m_stBadBlkInfo[d];
    WriteReplaceTable(d, FIELD_MSB_FIRST, info.dwSignature, info.dwBadBlkCnt, info.dwReDirectBlkIdx);
    u8* page = m_pBBTPageBuf[d];
    // Resetting the whole spare area also clears the codes of an earlier table. The codes come
    // last because they cover the table bytes just written.
    std::memset(page + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
    SetSpareAreaValues(page, page + m_mainarea_sz_bytes);
}
