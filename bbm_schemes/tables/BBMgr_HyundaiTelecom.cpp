#include "bbm_schemes/tables/BBMgr_HyundaiTelecom.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "bbm/BadBlockList.h"
#include "ecc/Hamming.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(218, "HYUNDAI", "..\\BBMgr_HyundaiTelecom", BBMgrHYUNDAI)

using namespace ReplaceTableCore;

namespace {
const u16 kSignature = 0x817E;
const u32 kHeaderBytes = 4;
const u32 kEntryBytes = 4;
const u32 kCodeSpare = 6;  // spare bytes 6-8: the sector code
}  // namespace

BBMgrHYUNDAI::BBMgrHYUNDAI(BB_SCHEME_CTOR_ARGS)
    : RbaTableScheme(BB_SCHEME_CTOR_PASS, kFile), m_BBTDupBlk(0), m_stBadBlkInfo{} {}

BBMgrHYUNDAI::~BBMgrHYUNDAI() { ramlog_printf("BBMgrHYUNDAI: dtor\n"); }

void BBMgrHYUNDAI::Initialize() {
    const u32 D = m_dev_blocks;
    const u32 reserve = 20 * (D / 1024);
    m_usRBAStartNo = D >= reserve + 2 ? D - reserve - 2 : 0;
    m_usRBABlkAmount = reserve;
    m_usUBAStartNo = 0;
    m_BBTBlk = D >= 2 ? D - 2 : 0;
    m_BBTDupBlk = D >= 1 ? D - 1 : 0;
    ramlog_printf("%d , %d \n", (int)m_BBTBlk, (int)m_BBTDupBlk);
    CheckAreaLayout(*this, kFile, m_usUBAStartNo, m_usRBAStartNo, m_usRBABlkAmount);
    // The page holds an entry for every listed block, and the spare area
    // the sector code.
    if (kHeaderBytes + (u64)kEntryBytes * m_blk_bad_max > m_mainarea_sz_bytes || m_mainarea_sz_bytes < 512 ||
        m_spare_sz_bytes < kCodeSpare + 3) {
        char line[100];
        std::snprintf(line, sizeof line, "Bad block table of %u entries does not fit a page of %u + %u bytes",
                      (unsigned)m_blk_bad_max, (unsigned)m_mainarea_sz_bytes, (unsigned)m_spare_sz_bytes);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }
    BadBlockMgr::Initialize();

    if (!AllocMapsAndTables(0xFF))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "No enough host memory for the bad block tables");

    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, m_BBTBlk, 1);
    ramlog_printf("%d devices set enabled for BBT program\n", (int)m_BBTBlk);
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, m_BBTDupBlk, 1);
    ramlog_printf("%d devices set enabled for BBT program\n", (int)m_BBTDupBlk);
    m_flash_api_p->BlockEnableCommit();
    // The reserve is programmed only with replacements.
    for (u32 b = m_usRBAStartNo; b + 3 <= D; ++b) m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    m_flash_api_p->BlockEnableCommit();
}

u32 BBMgrHYUNDAI::NumBlocksProgGet() { return m_dev_blocks; }

u32 BBMgrHYUNDAI::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgrHYUNDAI::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if ((block != m_BBTBlk && block != m_BBTDupBlk) || page != 0) return;
    TablePagesPerDut(block, mode, data);
}

void BBMgrHYUNDAI::MapBlocks(int d) {
    BadBlkTable* list = m_bad_blk_table[d];
    const u32 n = m_bad_blk_cnt[d];
    const u32 skt = SocketNumChange(d + 1);
    char text[100];
    ramlog_printf("BadBlockNum[%d] = %d\n", d, (int)n);
    ramlog_printf("m_usRBAStart#%d\n", (int)m_usRBAStartNo);
    m_stBadBlkInfo[d].dwSignature = kSignature;

    // Replacements from the block below the table copies down to the one
    // above m_usRBAStartNo, for every bad block up to m_usRBAStartNo.
    AreaUse use;
    ReplaceFromReserve(*this, d, m_usRBAStartNo + 1, m_BBTBlk, m_usRBAStartNo + 1, dwBlockMap[d], &use);
    m_stBadBlkInfo[d].dwBadBlkCnt = (u16)(use.handed + use.stepped);
    ramlog_printf("dwBadBlkCnt : %4X \n", (unsigned)m_stBadBlkInfo[d].dwBadBlkCnt);

    u32* map = dwBlockMap[d];
    for (u32 l = 0; l < m_dev_blocks; ++l) {
        const int j = BadBlockList::IndexOf(list, n, l);
        // Listed blocks of the reserve are never programmed: they keep their number.
        map[l] = j >= 0 && list[j].dwReplaceBlk != 0xFFFFFFFFu ? list[j].dwReplaceBlk : l;
    }
    ramlog_printf("fill a dwBlockMap End\n");
    ramlog_printf("dwDeviceBlk : %d\n", (int)m_BBTBlk);
    map[m_BBTBlk] = m_BBTBlk;
    map[m_BBTDupBlk] = m_BBTDupBlk;
    for (u32 b : {m_BBTBlk, m_BBTDupBlk})
        if (BadBlockList::Contains(list, n, b)) {
            std::snprintf(text, sizeof text, "Not enough blocks for bad block table area %u on DUT%u \n", (unsigned)b,
                          (unsigned)skt);
            FailDut(d, text);
            break;
        }
    m_MapBuilt[d] = 1;
}

void BBMgrHYUNDAI::BMPBufferGenerate(int d) {
    ramlog_printf("BBMgrRBA4LGE::Make BadBlock Table Data\n");
    u8* page = m_pBBTPageBuf[d];
    const BadBlkTable* list = m_bad_blk_table[d];
    const u32 n = m_bad_blk_cnt[d];
    std::memset(page, 0xFF, m_pBBTPageBuf.Bytes());
    FieldWriter w(page, m_mainarea_sz_bytes, FIELD_LSB_FIRST);
    w.Put8(0, 0x81);
    w.Put8(1, 0x7E);
    w.Put16(2, m_stBadBlkInfo[d].dwBadBlkCnt);
    u32 off = kHeaderBytes;
    for (u32 j = 0; j < n; ++j) {
        if (list[j].dwBadBlk >= m_BBTBlk) continue;
        const u32 r = list[j].dwReplaceBlk;
        w.Put16(off, (u16)list[j].dwBadBlk);
        w.Put16(off + 2, r == 0xFFFFFFFFu ? (u16)0 : (u16)r);
        off += kEntryBytes;
    }
    EccGen_S(page, page + m_mainarea_sz_bytes + kCodeSpare);
}
