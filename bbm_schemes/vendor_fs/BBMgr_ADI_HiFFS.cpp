#include "bbm_schemes/vendor_fs/BBMgr_ADI_HiFFS.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "bbm/BadBlockList.h"
#include "bbm_schemes/common/HiffsMap.h"
#include "bbm_schemes/common/XsrPcbFormat.h"
#include "ecc/Hamming.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(163, "ADI With HiFFS System", "..\\BBMgr_HiFFS_ADI", BBMgr_ADI_HiFFS)

namespace {
const u32 kBootBlocks = 8;
}  // namespace

BBMgr_ADI_HiFFS::BBMgr_ADI_HiFFS(BB_SCHEME_CTOR_ARGS)
    : BadBlockMgr(BB_SCHEME_CTOR_PASS),
      MAP_TABLE_NUM_BLOCKS(0),
      m_dwBootLoaderBlks(0),
      m_BootPartBlks(0),
      m_RBASize(0),
      m_RBAStart(0),
      m_ImgUserBlks(0) {
    ramlog_printf("BBMgr_ADI_HiFFS::ctor\n");
}

BBMgr_ADI_HiFFS::~BBMgr_ADI_HiFFS() {
    ramlog_printf("BBMgr_ADI_HiFFS: dtor\n");
    FreeBuffers();
}

void BBMgr_ADI_HiFFS::FreeBuffers() {
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        m_pRBAMap[d].Free();
        m_pBootMap[d].Free();
        m_pMapBlks[d].Free();
        m_pBMPPage[d].Free();
    }
    m_pFFPage.Free();
}

void BBMgr_ADI_HiFFS::Initialize() {
    ramlog_printf("BBMgr_ADI_HiFFS::Initialize\n");
    BadBlockMgr::Initialize();
    SFValueGetPrivate("HiFFS Version", &MAP_TABLE_NUM_BLOCKS, __LINE__, kFile);
    if (MAP_TABLE_NUM_BLOCKS == 0) MAP_TABLE_NUM_BLOCKS = 2;
    SFValueGetPrivate("BootCode SizeBlock", &m_dwBootLoaderBlks, __LINE__, kFile);
    m_BootPartBlks = kBootBlocks;

    char line[160];
    // The boot check allows 8 - "BootCode SizeBlock" bad blocks.
    if (m_dwBootLoaderBlks > kBootBlocks) {
        std::snprintf(line, sizeof line, "BootCode SizeBlock = %u exceeds the boot partition of %u blocks",
                      (unsigned)m_dwBootLoaderBlks, (unsigned)kBootBlocks);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }
    const u64 rba = (u64)m_blk_bad_max + MAP_TABLE_NUM_BLOCKS;
    if (m_img_blocks > m_dev_blocks) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Image blks exceed device blks");
    // The RBA lies above the boot partition.
    if (rba + kBootBlocks > m_dev_blocks)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "RBA area exceeds device size.");
    // The map blocks follow the boot partition and the user blocks in the
    // image's numbering.
    if (rba + kBootBlocks > m_img_blocks) {
        std::snprintf(line, sizeof line, "Image blks (%u) fewer than the boot partition and the RBA (%u)",
                      (unsigned)m_img_blocks, (unsigned)(rba + kBootBlocks));
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }
    m_RBASize = (u32)rba;
    m_RBAStart = m_dev_blocks - m_RBASize;
    m_ImgUserBlks = m_img_blocks - m_RBASize;

    // A later Initialize may size the RBA anew.
    FreeBuffers();
    const u32 pageBytes = m_page_sz_bytes;
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        m_pRBAMap[d].Hold(BBAlloc(m_RBASize, sizeof(u32), "the RBA map", __LINE__, kFile));
        m_pBootMap[d].Hold(BBAlloc(kBootBlocks, sizeof(u32), "the boot map", __LINE__, kFile));
        m_pBMPPage[d].Hold(BBAlloc(pageBytes, 1, "the map page", __LINE__, kFile));
        m_pMapBlks[d].Hold(BBAlloc(MAP_TABLE_NUM_BLOCKS, sizeof(u32), "the map blocks", __LINE__, kFile));
        std::memset(m_pRBAMap[d], 0xFF, (size_t)m_RBASize * sizeof(u32));
        std::memset(m_pBootMap[d], 0xFF, kBootBlocks * sizeof(u32));
        std::memset(m_pBMPPage[d], 0xFF, pageBytes);
        std::memset(m_pMapBlks[d], 0xFF, (size_t)MAP_TABLE_NUM_BLOCKS * sizeof(u32));
    }
    m_pFFPage.Hold(BBAlloc(pageBytes, 1, "the blank page", __LINE__, kFile));
    std::memset(m_pFFPage, 0xFF, pageBytes);

    // Boot blocks past the boot loader are not programmed.
    for (u32 b = m_dwBootLoaderBlks; b < kBootBlocks; b++) m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    m_flash_api_p->BlockEnableCommit();
    // The map blocks: erased and programmed as the logical blocks after the
    // user blocks, which translate to the first good RBA blocks.
    for (u32 k = 0; k < MAP_TABLE_NUM_BLOCKS; k++) {
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, m_ImgUserBlks + k, 1);
        m_flash_api_p->BlockEnableSet(BLK_LIST_ERASE, m_ImgUserBlks + k, 1);
        ramlog_printf("%d block of Map Blocks sets enabled for program\n", (int)(m_ImgUserBlks + k));
    }
    m_flash_api_p->BlockEnableCommit();
}

u32 BBMgr_ADI_HiFFS::NumBlocksProgGet() { return m_ImgUserBlks + MAP_TABLE_NUM_BLOCKS; }

u32 BBMgr_ADI_HiFFS::NumBlocksReadGet() { return NumBlocksProgGet(); }

u32 BBMgr_ADI_HiFFS::NumWordsProgPerPageGet(u32 block, u32 /*page*/) {
    if (m_prog_spare || block >= m_ImgUserBlks) return m_mainarea_sz_words + m_spare_sz_words;
    return m_mainarea_sz_words;
}

void BBMgr_ADI_HiFFS::BlockNumTranslate(u32 logical, u32* physical) {
    if (logical < kBootBlocks) {
        for (int d = 0; d < MAX_SOCKET_NUM; d++) physical[d] = m_pBootMap[d] ? m_pBootMap[d][logical] : logical;
        return;
    }
    if (logical >= m_ImgUserBlks && logical - m_ImgUserBlks < MAP_TABLE_NUM_BLOCKS) {
        for (int d = 0; d < MAX_SOCKET_NUM; d++) {
            physical[d] = m_pMapBlks[d] ? m_pMapBlks[d][logical - m_ImgUserBlks] : logical;
            ramlog_printf("map blk = %d, translated_block_nums = %d\n", (int)logical, (int)physical[d]);
        }
        return;
    }
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        physical[d] = logical;
        const int i = BadBlockList::IndexOf(m_bad_blk_table[d], m_bad_blk_cnt[d], logical);
        if (i < 0) continue;
        physical[d] = m_bad_blk_table[d][i].dwReplaceBlk;
        ramlog_printf("skt : %d bad blk = %d, translated_block_nums = %d\n", d, (int)logical, (int)physical[d]);
    }
}

bool BBMgr_ADI_HiFFS::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool stop = false;
    const u32 allowed = kBootBlocks - m_dwBootLoaderBlks;
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        const u32 inBoot = BadBlockList::CountInRange(m_bad_blk_table[d], m_bad_blk_cnt[d], 1, kBootBlocks - 1);
        if (inBoot <= allowed) continue;
        char text[120];
        std::snprintf(text, sizeof text,
                      "There are too many bad blocks in boot partition on the device need:%d blocks of padding on "
                      "DUT%d \n",
                      (int)allowed, (int)SocketNumChange(d + 1));
        if (FailDut(d, text)) stop = true;
    }
    if (stop) return true;
    BootLoaderBlockMapGenerate();
    return BMPBufferGenerate();
}

void BBMgr_ADI_HiFFS::BootLoaderBlockMapGenerate() {
    ramlog_printf("BBMgr_ADI_HiFFS::BootLoaderBlockMapGenerate()\n");
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        std::memset(m_pBootMap[d], 0xFF, kBootBlocks * sizeof(u32));
        for (u32 i = 0; i < kBootBlocks; i++) m_pBootMap[d][i] = (u32)SkipPhysical(d, i, 0);
    }
}

bool BBMgr_ADI_HiFFS::BuildSocketMap(int d) {
    u32* map = m_pRBAMap[d];
    u32* mapBlks = m_pMapBlks[d];
    BadBlkTable* list = m_bad_blk_table[d];
    const u32 n = list ? m_bad_blk_cnt[d] : 0;
    for (u32 k = 0; k < m_RBASize; k++) map[k] = HiffsMap::kFree;
    // Every listed block of the RBA is marked bad at its own entry; the map
    // blocks are its first good blocks.
    for (u32 i = 0; i < n; i++)
        if (list[i].dwBadBlk >= m_RBAStart && list[i].dwBadBlk - m_RBAStart < m_RBASize)
            map[list[i].dwBadBlk - m_RBAStart] = HiffsMap::kBad;
    u32 k = 0;
    for (u32 b = m_RBAStart; b < m_dev_blocks && k < MAP_TABLE_NUM_BLOCKS; b++)
        if (!BadBlockList::Contains(list, n, b)) {
            mapBlks[k++] = b;
            map[b - m_RBAStart] = HiffsMap::kMapBlock;
        }
    if (k < MAP_TABLE_NUM_BLOCKS) return false;

    // Replacements from the top of the device down, past the listed blocks
    // on the way; boot-partition blocks get none.
    const u32 top = m_dev_blocks - 1;
    const u32 limit = m_dev_blocks - m_blk_bad_max;
    s64 e = (s64)m_RBASize - 1;
    u32 f = 0, s = 0;
    for (u32 l = 0; l < n && list[l].dwBadBlk <= limit; l++) {
        if (list[l].dwBadBlk < kBootBlocks) {
            s++;
            continue;
        }
        for (u32 i = n; i-- > 0;)
            if (list[i].dwBadBlk == top - (l - s) - f) {
                if (e >= 0) map[e] = HiffsMap::kBad;
                f++;
                e--;
            }
        list[l].dwReplaceBlk = top - (l - s) - f;
        if (list[l].dwBadBlk < limit) {
            if (e >= 0) map[e] = list[l].dwBadBlk;
            e--;
        }
    }
    return true;
}

bool BBMgr_ADI_HiFFS::BMPBufferGenerate() {
    ramlog_printf("BBMgr_ADI_HiFFS::BMPBufferGenerate()\n");
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        if (BuildSocketMap(d)) continue;
        char text[100];
        std::snprintf(text, sizeof text, "Not enough good blocks for the map blocks on DUT%d \n",
                      (int)SocketNumChange(d + 1));
        FailDut(d, text);
    }
    return false;
}

void BBMgr_ADI_HiFFS::SetSpareAreaValues(const u8* page, u8* spare) {
    std::memset(spare, 0xFF, 16);
    GetECC(page, spare + 8);
    // The check of spare bytes 2 to 7, all erased: check bytes FF FF and no
    // zero bit.
    spare[14] = 0x00;
}

void BBMgr_ADI_HiFFS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
    if (page >= m_pages_per_block) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    if (block < m_ImgUserBlks) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    const u32 copy = block - m_ImgUserBlks;
    if (copy >= MAP_TABLE_NUM_BLOCKS)
        BBErrorReport(ERR_ASSERT, __LINE__, kFile, "assert failed: bmp_copy < MAP_TABLE_NUM_BLOCKS && bmp_copy >= 0");
    const u32 pages = (m_RBASize + HiffsMap::kSlots - 1) / HiffsMap::kSlots;
    if (page >= pages) {
        mode = DATA_MODE_COMMON;
        for (int d = 0; d < MAX_SOCKET_NUM; d++) data[d] = m_pFFPage;
        return;
    }
    const u32 sequence = page + copy * pages;
    ramlog_printf("map blk = %d, dwSequence = %d\n", (int)block, (int)sequence);
    mode = DATA_MODE_PER_DUT;
    const bool swap = Xsr::PairSwapWanted(m_flash_api_p, m_dev_word_size);
    const u32 first = page * HiffsMap::kSlots;
    const u32 count = m_RBASize - first < HiffsMap::kSlots ? m_RBASize - first : HiffsMap::kSlots;
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        u8* buf = m_pBMPPage[d];
        std::memset(buf, 0xFF, m_page_sz_bytes);
        HiffsMap::WritePage(buf, sequence, page, m_pRBAMap[d] + first, count);
        SetSpareAreaValues(buf, buf + m_mainarea_sz_bytes);
        if (swap) SwapEndianBuff(buf, m_page_sz_bytes);
        data[d] = buf;
    }
}
