#include "bbm_schemes/tables/BBMgr_RBA_LGE14.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "bbm/BadBlockList.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(277, "RBALGE14", "..\\BBMgr_RBA_LGE14", BBMgrRBALGE14)

using namespace ReplaceTableCore;

namespace {
const u32 kSignature = 0x8192A5A6u;
const u32 kData = 512;         // data bytes of a sector
const u32 kSectorBytes = 528;  // data then the sector's 16 spare bytes
const u32 kFree = 6;           // spare bytes under the code
const u32 kRbaStart = 960;
}  // namespace

BBMgrRBALGE14::BBMgrRBALGE14(BB_SCHEME_CTOR_ARGS)
    : RbaTableScheme(BB_SCHEME_CTOR_PASS, kFile), m_ImgUserBlks(0), m_stBadBlkInfo{}, m_Rs(8, 1) {}

BBMgrRBALGE14::~BBMgrRBALGE14() { ramlog_printf("BBMgrRBALGE14: dtor\n"); }

void BBMgrRBALGE14::Calculate_ECC(u8* sector) const {
    // The message: data bytes and the six free spare bytes, each pair's two
    // bytes swapped (the target's code reads 16-bit words low byte first).
    u8 msg[kData + kFree];
    for (u32 j = 0; j < kData + kFree; j += 2) {
        msg[j] = sector[j + 1];
        msg[j + 1] = sector[j];
    }
    u32 rem[8];
    m_Rs.Remainder(msg, kData + kFree, rem);
    // The eight symbols from the highest coefficient down, 10 bits each, most
    // significant first, cut into five 16-bit words, each stored low byte
    // first.
    u8* out = sector + kData + kFree;
    u32 acc = 0, bits = 0, k = 0;
    for (int s = 7; s >= 0; --s) {
        acc = (acc << 10) | rem[s];
        bits += 10;
        while (bits >= 16) {
            const u32 w = (acc >> (bits - 16)) & 0xFFFFu;
            bits -= 16;
            out[2 * k] = (u8)w;
            out[2 * k + 1] = (u8)(w >> 8);
            ++k;
        }
    }
}

void BBMgrRBALGE14::LayOutSectors(u8* page) const {
    // The main area holds the table as one run of bytes (zero after it):
    // sector i's data part takes bytes 512i .. 512i + 511, moved from the
    // last sector down so that no byte is overwritten before it moves.
    const u32 sectors = (m_mainarea_sz_bytes + kData - 1) / kData;
    for (u32 i = sectors; i-- > 1;) std::memmove(page + kSectorBytes * i, page + kData * i, kData);
    for (u32 i = 0; i < sectors; ++i) std::memset(page + kSectorBytes * i + kData, 0xFF, kSectorBytes - kData);
    const u32 pageBytes = m_mainarea_sz_bytes + m_spare_sz_bytes;
    std::memset(page + kSectorBytes * sectors, 0xFF, pageBytes - kSectorBytes * sectors);
    for (u32 i = 0; i < sectors; ++i) Calculate_ECC(page + kSectorBytes * i);
}

void BBMgrRBALGE14::Initialize() {
    m_usUBAStartNo = 1;
    m_usRBAStartNo = kRbaStart;
    m_BBTBlk = m_ImgUserBlks = kRbaStart - 1;
    // A device that ends at or below the fixed reserved area has none.
    m_usRBABlkAmount = m_dev_blocks > m_usRBAStartNo ? m_dev_blocks - m_usRBAStartNo : 0;
    CheckAreaLayout(*this, kFile, m_usUBAStartNo, m_usRBAStartNo, m_usRBABlkAmount);
    CheckSectorTablePage(*this, kFile, kTableHeaderBytes, kTableEntryBytes);
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
    BadBlockMgr::Initialize();

    const u32 pageBytes = m_mainarea_sz_bytes + m_spare_sz_bytes;
    if (!AllocMapsAndTables(0x00))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "No enough host memory for the bad block tables");
    if (!m_PBankpage) {
        if (!m_PBankpage.Take(m_flash_api_p, pageBytes))
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "No enough space for malloc m_PBankpage.");
        std::memset(m_PBankpage.bytes(), 0x00, m_mainarea_sz_bytes);
        LayOutSectors(m_PBankpage.bytes());
    }

    // Program list: the table block, nothing from the reserved area up.
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, m_BBTBlk, 1);
    ramlog_printf("%d devices set enabled for BBT program\n", (int)m_BBTBlk);
    m_flash_api_p->BlockEnableCommit();
    for (u32 b = m_usRBAStartNo; b < m_dev_blocks; ++b) m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    m_flash_api_p->BlockEnableCommit();
}

u32 BBMgrRBALGE14::NumBlocksProgGet() { return m_ImgUserBlks + 1; }

u32 BBMgrRBALGE14::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgrRBALGE14::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block != m_BBTBlk) return;
    if (page == 0) {
        TablePagesPerDut(block, mode, data);
        return;
    }
    mode = DATA_MODE_COMMON;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_PBankpage.bytes();
}

void BBMgrRBALGE14::MapBlocks(int d) {
    BadBlkTable* list = m_bad_blk_table[d];
    const u32 n = m_bad_blk_cnt[d];
    const u32 skt = SocketNumChange(d + 1);
    m_stBadBlkInfo[d].dwSignature = kSignature;
    // The map's memory holds the replacements until the map is built.
    AreaUse use;
    u32* map = ReplaceBelowReserve(d, &use);
    m_stBadBlkInfo[d].dwBadBlkCnt = BadBlockList::CountInRange(list, n, 0, (u64)m_usRBAStartNo - 1) + use.stepped;
    m_stBadBlkInfo[d].dwReDirectBlkIdx = use.next;
    // User block m lands in physical block m + 1 or its replacement; the
    // table goes to physical block 0.
    MapUserArea(list, n, m_usUBAStartNo, m_usRBAStartNo, m_dev_blocks, map, skt);
    map[m_BBTBlk] = 0;
    ramlog_printf("fill a dwBlockMap End\n");
    m_MapBuilt[d] = 1;
}

void BBMgrRBALGE14::BMPBufferGenerate(int d) {
    const BadBlkInfo& info = m_stBadBlkInfo[d];
    WriteReplaceTable(d, FIELD_LSB_FIRST, info.dwSignature, info.dwBadBlkCnt, info.dwReDirectBlkIdx);
    u8* page = m_pBBTPageBuf[d];
    LayOutSectors(page);
}
