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
const u32 kHeaderBytes = 12;
const u32 kEntryBytes = 8;
const u32 kData = 512;         // data bytes of a sector
const u32 kSectorBytes = 528;  // data then the sector's 16 spare bytes
const u32 kFree = 6;           // spare bytes under the code
const u32 kRbaStart = 960;
}  // namespace

BBMgrRBALGE14::BBMgrRBALGE14(BB_SCHEME_CTOR_ARGS)
    : BadBlockMgr(BB_SCHEME_CTOR_PASS),
      m_usRBAStartNo(0),
      m_usRBABlkAmount(0),
      m_usUBAStartNo(0),
      m_ImgUserBlks(0),
      m_BBTBlk(0),
      m_stBadBlkInfo{},
      m_MapBuilt{0, 0, 0, 0},
      m_Rs(8, 1) {}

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
    CheckSectorTablePage(*this, kFile, kHeaderBytes, kEntryBytes);
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
    BadBlockMgr::Initialize();

    const u32 pageBytes = m_mainarea_sz_bytes + m_spare_sz_bytes;
    if (!dwBlockMap.Alloc(m_flash_api_p, m_dev_blocks) || !m_pBBTPageBuf.Alloc(m_flash_api_p, pageBytes, 0x00))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "No enough host memory for the bad block tables");
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        std::memset(dwBlockMap[d], 0xFF, (size_t)m_dev_blocks * 4);
        m_MapBuilt[d] = 0;
    }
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

void BBMgrRBALGE14::BlockNumTranslate(u32 logical, u32* physical) {
    if (logical >= m_dev_blocks) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d)
        physical[d] = dwBlockMap[d] ? dwBlockMap[d][logical] : 0xFFFFFFFFu;
}

void BBMgrRBALGE14::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block != m_BBTBlk) return;
    if (page == 0) {
        ramlog_printf("Map Block = %d\n", (int)block);
        mode = DATA_MODE_PER_DUT;
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_MapBuilt[d] ? m_pBBTPageBuf[d] : nullptr;
        return;
    }
    mode = DATA_MODE_COMMON;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_PBankpage.bytes();
}

bool BBMgrRBALGE14::BadBlocksReadNotify() {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) m_MapBuilt[d] = 0;
    // Block 0 is no reason to stop here: MapBlocks fails that socket and
    // still builds its table.
    if (BaseBadBlockChecks(false)) return true;
    ramlog_printf("MapBlocks()\n");
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) MapBlocks(d);
    ramlog_printf("BBMgrRBA4LGE::BMPBufferGenerate()\n");
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) BMPBufferGenerate(d);
    return false;
}

void BBMgrRBALGE14::MapBlocks(int d) {
    BadBlkTable* list = m_bad_blk_table[d];
    const u32 n = m_bad_blk_cnt[d];
    const u32 skt = SocketNumChange(d + 1);
    char text[100];
    ramlog_printf("BadBlockNum[%d] = %d\n", d, (int)n);
    ramlog_printf("m_usRBAStart#%d\n", (int)m_usRBAStartNo);
    m_stBadBlkInfo[d].dwSignature = kSignature;
    if (BadBlockList::Contains(list, n, 0)) {
        std::snprintf(text, sizeof text, "0 block is bad block on DUT%u \n", (unsigned)skt);
        FailDut(d, text);
    }

    // Replacements from the device's last block down to the reserved area's
    // first, for every bad block below the area; the map's memory holds
    // them until the map is built.
    AreaUse use;
    u32* map = dwBlockMap[d];
    ReplaceFromReserve(*this, d, m_usRBAStartNo, m_dev_blocks, m_usRBAStartNo, map, &use);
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
    ramlog_printf("BBMgrRBA4LGE::Make BadBlock Table Data\n");
    const BadBlkTable* list = m_bad_blk_table[d];
    const u32 n = m_bad_blk_cnt[d];
    u8* page = m_pBBTPageBuf[d];
    std::memset(page, 0x00, m_mainarea_sz_bytes);
    FieldWriter w(page, m_mainarea_sz_bytes, FIELD_LSB_FIRST);
    w.Put32(0, m_stBadBlkInfo[d].dwSignature);
    w.Put32(4, m_stBadBlkInfo[d].dwBadBlkCnt);
    w.Put32(8, m_stBadBlkInfo[d].dwReDirectBlkIdx);
    u32 off = kHeaderBytes;
    for (u32 j = 0; j < n; ++j) {
        if (list[j].dwBadBlk >= m_usRBAStartNo) continue;
        w.Put32(off, list[j].dwBadBlk);
        w.Put32(off + 4, list[j].dwReplaceBlk);
        off += kEntryBytes;
    }
    LayOutSectors(page);
}
