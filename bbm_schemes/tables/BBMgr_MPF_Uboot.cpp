#include "bbm_schemes/tables/BBMgr_MPF_Uboot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "bbm_schemes/tables/TwoBitBbt.h"
#include "host_link/LM_Phapi.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(184, "Multiple Partition Uboot", "..\\BBMgr_MPF_Uboot", BBMgr_MPF_Uboot)

namespace {
// Physical bytes 512 and 517 (the first and sixth spare bytes of sector 0)
// and 2048 (the first byte after the main area in the chip's own order).
const u32 kCheckBytes[3] = {512, 517, 2048};
}  // namespace

BBMgr_MPF_Uboot::BBMgr_MPF_Uboot(BB_SCHEME_CTOR_ARGS)
    : BBMgr_GenericMPF(BB_SCHEME_CTOR_PASS) {}

BBMgr_MPF_Uboot::~BBMgr_MPF_Uboot() {
    ramlog_printf("BBMgr_MPF_Uboot: dtor\n");
}

void* BBMgr_MPF_Uboot::HeapOrFail(size_t bytes) {
    void* p = BBHeapAlloc(bytes, 1);
    if (!p) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Not Enough Available memory.");
    return p;
}

u32 BBMgr_MPF_Uboot::CheckWord(u32 i) const {
    return m_dev_word_size == 2 ? kCheckBytes[i] / 2 : kCheckBytes[i];
}

void BBMgr_MPF_Uboot::Initialize() {
    BBMgr_GenericMPF::Initialize();
    const u32 D = m_dev_blocks;
    if (m_mainarea_sz_bytes < D / 4)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile,
                      "Bad block manager does not support creating tables larger than 1 page.");
    // The interleaved table page and the page check are those of a
    // 2112-byte page.
    if (m_page_sz_bytes != TwoBitBbt::kNfcPageBytes)
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "The BB-table needs pages of 2112 bytes.");

    const u32 P = m_page_sz_bytes, W = m_page_sz_words;
    if (!m_BlankPage) {
        m_BlankPage.Hold(HeapOrFail(P));
        std::memset(m_BlankPage, 0xFF, P);
    }
    if (!m_Table.Alloc(m_flash_api_p, P))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Not Enough Available memory.");
    if (!m_ExpWords) m_ExpWords.Hold(HeapOrFail((size_t)W * 2));
    if (!m_CmpMask) m_CmpMask.Hold(HeapOrFail((size_t)W * 2));
    if (!m_BBInfo) m_BBInfo.Hold(HeapOrFail(D));
    std::memset(m_BBInfo, 0, D);
    // One entry per bus unit: on an 8-bit bus each byte against 0xFF; on a
    // 16-bit bus the byte of its word that holds the checked position (the
    // high byte for an even position, the low one for an odd).
    const bool wide = m_dev_word_size == 2;
    for (u32 k = 0; k < W; ++k) {
        m_ExpWords[k] = wide ? 0xFFFF : 0x00FF;
        m_CmpMask[k] = wide ? 0xFFFF : 0x00FF;
    }
    for (u32 i = 0; i < 3; ++i) {
        const u32 w = CheckWord(i);
        if (w >= W) continue;
        m_CmpMask[w] = wide ? (u16)(m_CmpMask[w] & ((kCheckBytes[i] & 1) ? 0xFF00 : 0x00FF)) : 0;
    }
    if (D >= 2) {
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, D - 2, 1);
        m_flash_api_p->BlockEnableCommit();
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, D - 1, 1);
        m_flash_api_p->BlockEnableCommit();
    }
}

void BBMgr_MPF_Uboot::BlockNumTranslate(u32 logical, u32* physical) {
    if (logical + 2 < m_dev_blocks || logical >= m_dev_blocks) {
        BBMgr_GenericMPF::BlockNumTranslate(logical, physical);
        return;
    }
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) physical[k] = logical;
}

void BBMgr_MPF_Uboot::GenerateBBTable(u32 copy, u8* buffer, const BadBlkTable* list, u32 count) {
    u8 parity[TwoBitBbt::kCodeBytes];
    if (copy == 1 || copy == 2) {
        TwoBitBbt::PageInitRs9(*this, kFile, buffer, m_page_sz_bytes, copy == 2, parity);
    } else {
        std::memset(buffer, 0xFF, m_page_sz_bytes);
    }
    for (u32 i = 0; list && i < count; ++i)
        if (list[i].dwBadBlk < m_dev_blocks)
            TwoBitBbt::PageAddBad(buffer, m_page_sz_bytes, list[i].dwBadBlk, nullptr, nullptr);
    for (u32 s = 0; TwoBitBbt::PageSealRs9Sector(buffer, m_page_sz_bytes, s); ++s) {
    }
}

void BBMgr_MPF_Uboot::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                  ImagePageInfo& info) {
    const u32 D = m_dev_blocks;
    if (block + 2 < D || block >= D) {
        BBMgr_GenericMPF::PageDataGet(block, page, mode, data, info);
        return;
    }
    if (page != 0) {
        // The table blocks' other pages are programmed erased.
        mode = DATA_MODE_COMMON;
        for (int k = 0; k < MAX_SOCKET_NUM; ++k) data[k] = m_BlankPage;
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
        const u32 n = m_bad_blk_table[k] ? std::min(m_bad_blk_cnt[k], m_blk_bad_max + 1) : 0;
        GenerateBBTable(D - block, m_Table[k], m_bad_blk_table[k], n);
        data[k] = m_Table[k];
    }
}

bool BBMgr_MPF_Uboot::BadBlocksReadNotify() {
    const bool stop = BBMgr_GenericMPF::BadBlocksReadNotify();
    const u32 D = m_dev_blocks;
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
        const BadBlkTable* list = m_bad_blk_table[k];
        for (u32 i = 0, n = list ? std::min(m_bad_blk_cnt[k], m_blk_bad_max + 1) : 0; i < n; ++i) {
            const u32 b = list[i].dwBadBlk;
            if (D < 4 || b < D - 4) continue;
            char msg[100];
            snprintf(msg, sizeof msg, "Device failed due to bad block in table area: skt:%d blkNum:%d", k,
                     (int)b);
            FailDut((u32)k, msg, 0, 0, AlgorithmTypes::BADBLOCK);
            break;
        }
    }
    return stop;
}

int BBMgr_MPF_Uboot::BB_InitialHandleBBMark() {
    if (m_BBInfo) std::memset(m_BBInfo, 0, m_dev_blocks);
    return 1;
}

int BBMgr_MPF_Uboot::BB_MarkQueryPage(int index, int block, int& page, u16* data, u16* mask) {
    (void)block;
    page = index;
    if (data && m_ExpWords) std::memcpy(data, m_ExpWords, (size_t)m_page_sz_words * 2);
    if (mask && m_CmpMask) std::memcpy(mask, m_CmpMask, (size_t)m_page_sz_words * 2);
    return 1;
}

int BBMgr_MPF_Uboot::BB_MarkAnalyzePageResult(int index, int block, u16* result) {
    (void)index;
    if (!result || !m_BBInfo || block < 0 || (u32)block >= m_dev_blocks) return 0;
    u16 v = 0x0F;
    for (u32 i = 0; i < 3; ++i) {
        const u32 w = CheckWord(i);
        v &= w < m_page_sz_words ? result[w] : 0;
    }
    if (v) m_BBInfo[block] = (u8)v;
    return 0;
}

int BBMgr_MPF_Uboot::BB_GetBadBlockInfo(u8* info) {
    if (!info || !m_BBInfo) return 0;
    std::memcpy(info, m_BBInfo, m_dev_blocks);
    return 1;
}
