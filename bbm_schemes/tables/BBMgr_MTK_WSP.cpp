#include "bbm_schemes/tables/BBMgr_MTK_WSP.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "bbm/BadBlockList.h"
#include "bbm_schemes/tables/ReplaceTableCore.h"
#include "ecc/Hamming.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(148, "WSP NAND Training", "..\\BBMgr_MTK_WSP", BBMgr_MTK_WSP)

namespace {
const u32 kNextBlockAt = 12;  // page 0
const u32 kMaskPage = 3;
const u32 kFirstTablePage = 4;
const u32 kCodedBytes = 2048;  // eight chunks of 256 bytes
const u32 kCodeSpare = 64;     // the last code ends at spare byte 63
}  // namespace

BBMgr_MTK_WSP::BBMgr_MTK_WSP(BB_SCHEME_CTOR_ARGS)
    : BadBlockMgr(BB_SCHEME_CTOR_PASS),
      m_usRBAStartNo(0),
      m_usRBABlkAmount(0),
      m_usUBAStartNo(0),
      m_usBitMaskSize(0),
      m_usBBTSize(0),
      m_NextRsvBlk{0, 0, 0, 0},
      m_UBABlocks(0),
      m_TablesBuilt{0, 0, 0, 0} {
    for (auto& t : m_TableBlk) t[0] = t[1] = 0xFFFFFFFFu;
    ramlog_printf("BBMgr_MTK_WSP::ctor\n");
}

BBMgr_MTK_WSP::~BBMgr_MTK_WSP() {
    ramlog_printf("BBMgr_MTK_WSP: dtor\n");
    FreeBuffers();
}

void BBMgr_MTK_WSP::FreeBuffers() {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        m_BBT_p[d].Free();
        m_BitMask_p[d].Free();
        m_PageBuf_p[d].Free();
    }
}

u32 BBMgr_MTK_WSP::TablePages() const {
    const u32 h = HalfMainBytes();
    return h ? (m_usBBTSize + h - 1) / h : 0;
}

bool BBMgr_MTK_WSP::PatchedPage(u32 page) const {
    return page == 0 || page == kMaskPage || (page >= kFirstTablePage && page - kFirstTablePage < TablePages());
}

void BBMgr_MTK_WSP::Initialize() {
    SFValueGetPrivate("Bad Block Table Size", &m_usBBTSize, __LINE__, kFile);
    SFValueGetPrivate("Bit Mask Table Size", &m_usBitMaskSize, __LINE__, kFile);
    ramlog_printf("m_usBBTSize = %d\n", (int)m_usBBTSize);
    ramlog_printf("m_usBitMaskSize = %d\n", (int)m_usBitMaskSize);
    if ((u64)m_usBBTSize + 2 > m_dev_blocks)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "RBA area exceeds device size.");
    m_usRBABlkAmount = m_usBBTSize + 2;
    m_usRBAStartNo = m_dev_blocks - m_usRBABlkAmount;
    m_usUBAStartNo = 0;
    m_blk_bad_max = m_usBBTSize;
    BadBlockMgr::Initialize();

    ReplaceTableCore::CheckAreaLayout(*this, kFile, m_usUBAStartNo, m_usRBAStartNo, m_usRBABlkAmount, false);
    char text[120];
    // The table blocks are the image's last two blocks, and the blocks
    // between the user area and them have no image block of their own.
    if (m_img_blocks < m_dev_blocks) {
        std::snprintf(text, sizeof text, "Image blks (%u) are fewer than device blks (%u)", (unsigned)m_img_blocks,
                      (unsigned)m_dev_blocks);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, text);
    }
    // The patches stay in the main area, clear of the parity in the spare area.
    if (m_usBitMaskSize > m_mainarea_sz_bytes) {
        std::snprintf(text, sizeof text, "Bit Mask Table Size (%u) exceeds the main area of a page (%u bytes)",
                      (unsigned)m_usBitMaskSize, (unsigned)m_mainarea_sz_bytes);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, text);
    }
    if ((m_usBBTSize && !HalfMainBytes()) || kFirstTablePage + TablePages() > m_pages_per_block) {
        std::snprintf(text, sizeof text, "Bad Block Table Size (%u) needs table pages beyond the block of %u pages",
                      (unsigned)m_usBBTSize, (unsigned)m_pages_per_block);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, text);
    }
    if (m_page_size > 512 && (m_mainarea_sz_bytes < kCodedBytes || m_spare_sz_bytes < kCodeSpare))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "The table pages' parity needs 2048 main and 64 spare bytes");

    FreeBuffers();
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        m_BBT_p[d].Hold(BBAlloc(m_usBBTSize ? m_usBBTSize : 1, 1, "bad block table", __LINE__, kFile));
        m_BitMask_p[d].Hold(BBAlloc(m_usBitMaskSize ? m_usBitMaskSize : 1, 1, "bit mask", __LINE__, kFile));
        m_PageBuf_p[d].Hold(BBAlloc(m_page_sz_bytes, 1, "table page", __LINE__, kFile));
        std::memset(m_BBT_p[d], 0xFF, m_usBBTSize);
        std::memset(m_BitMask_p[d], 0xFF, m_usBitMaskSize);
        std::memset(m_PageBuf_p[d], 0xFF, m_page_sz_bytes);
        m_TablesBuilt[d] = 0;
    }
    m_UBABlocks = m_img_blocks - m_usRBABlkAmount - m_usUBAStartNo;

    for (u32 b = m_usRBAStartNo; b + 2 < m_dev_blocks; ++b) m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, m_dev_blocks - 2, 1);
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, m_dev_blocks - 1, 1);
    m_flash_api_p->BlockEnableCommit();
}

u32 BBMgr_MTK_WSP::NumBlocksProgGet() { return m_dev_blocks; }

u32 BBMgr_MTK_WSP::NumBlocksReadGet() { return m_dev_blocks; }

u32 BBMgr_MTK_WSP::NumWordsProgPerPageGet(u32 block, u32 page) {
    (void)page;
    return block < m_UBABlocks && m_prog_spare == 0 ? m_page_size : m_page_size + m_spare_sz_words;
}

u32 BBMgr_MTK_WSP::NumWordsReadPerPageGet(u32 block, u32 page) {
    (void)block;
    (void)page;
    return m_prog_spare == 1 ? m_page_size + m_spare_sz_words : m_page_size;
}

void BBMgr_MTK_WSP::BlockNumTranslate(u32 logical, u32* physical) {
    if (logical >= NumBlocksProgGet()) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (logical == m_dev_blocks - 1) {
            physical[d] = m_TableBlk[d][0];
        } else if (logical == m_dev_blocks - 2) {
            physical[d] = m_TableBlk[d][1];
        } else if (logical < m_UBABlocks) {
            u64 b = (u64)logical + m_usUBAStartNo;
            if (b >= m_usRBAStartNo) b += m_usRBABlkAmount;
            if (b >= m_dev_blocks)
                BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "effective block number exceeds device size");
            physical[d] =
                ReplaceTableCore::ReplaceListTranslate(m_bad_blk_table[d], m_bad_blk_cnt[d], nullptr, (u32)b);
        } else {
            physical[d] = logical;  // the reserve below the table blocks: not programmed
        }
    }
}

void BBMgr_MTK_WSP::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block + 2 < m_dev_blocks || !PatchedPage(page)) return;
    const u8* image = data[0];
    mode = DATA_MODE_PER_DUT;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (!m_TablesBuilt[d] || !image) {
            data[d] = nullptr;
            continue;
        }
        u8* buf = m_PageBuf_p[d];
        std::memcpy(buf, image, m_page_sz_bytes);
        if (m_dev_word_size == 2) SwapEndianBuff(buf, m_page_sz_bytes);
        PatchPage(d, page, buf);
        if (m_dev_word_size == 2) SwapEndianBuff(buf, m_page_sz_bytes);
        data[d] = buf;
    }
}

void BBMgr_MTK_WSP::PatchPage(int d, u32 page, u8* buf) {
    ReplaceTableCore::FieldWriter w(buf, m_mainarea_sz_bytes, ReplaceTableCore::FIELD_LSB_FIRST);
    if (page == 0) {
        w.Put16(kNextBlockAt, (u16)m_NextRsvBlk[d]);
    } else if (page == kMaskPage) {
        w.PutBytes(0, m_BitMask_p[d], m_usBitMaskSize);
    } else {
        const u32 h = HalfMainBytes();
        const u32 from = (page - kFirstTablePage) * h;
        const u32 n = m_usBBTSize - from < h ? m_usBBTSize - from : h;
        w.PutBytes(0, m_BBT_p[d] + from, n);
    }
    if (m_page_size <= 512) return;
    for (u32 j = 0; j < kCodedBytes / 256; ++j)
        Parity22_256(buf + 256 * j, buf + m_mainarea_sz_bytes + 16 * (j / 2) + 4 * (j % 2) + 8);
}

bool BBMgr_MTK_WSP::BadBlocksReadNotify() {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) m_TablesBuilt[d] = 0;
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return CalculateReplacementBlks();
}

// A DUT whose bad user blocks the reserve, the table (two bytes each) or
// the bit mask cannot take fails with the overflow line and gets no tables.
bool BBMgr_MTK_WSP::CalculateReplacementBlks() {
    bool stop = false;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        BadBlkTable* list = m_bad_blk_table[d];
        const u32 n = m_bad_blk_cnt[d];
        std::memset(m_BitMask_p[d], 0xFF, m_usBitMaskSize);
        const s64 first = BadBlockList::SkipDownTarget(list, n, m_dev_blocks, 1);
        const s64 second = BadBlockList::SkipDownTarget(list, n, m_dev_blocks, 2);
        m_TableBlk[d][0] = first < 0 ? 0xFFFFFFFFu : (u32)first;
        m_TableBlk[d][1] = second < 0 ? 0xFFFFFFFFu : (u32)second;

        u32* repl = m_bad_blk_scratch;  // one entry per listed record
        ReplaceTableCore::AreaUse use;
        bool fits = ReplaceTableCore::RankReplaceInArea(list, n, m_usRBAStartNo, m_dev_blocks, m_usRBAStartNo,
                                                        false, repl, &use);
        m_NextRsvBlk[d] = use.next;
        u32 users = 0;
        for (u32 j = 0; j < n; ++j) {
            const u32 b = list[j].dwBadBlk;
            if (b >= m_usRBAStartNo) {
                list[j].dwReplaceBlk = b;
                continue;
            }
            list[j].dwReplaceBlk = repl[j];
            if (b / 8 < m_usBitMaskSize)
                m_BitMask_p[d][b / 8] = (u8)(m_BitMask_p[d][b / 8] & ~(1u << (b % 8)));
            else
                fits = false;
            ++users;
        }
        if (second < 0 || (u64)m_NextRsvBlk[d] >= (u64)second + 1 || 2 * (u64)users > m_usBBTSize) fits = false;
        if (!fits) {
            char text[100];
            std::snprintf(text, sizeof text, "Bad block Table overflow : %d bad blocks on DUT%d \n", (int)n, d + 1);
            if (FailDut(d, text)) stop = true;
            continue;
        }
        std::memset(m_BBT_p[d], 0xFF, m_usBBTSize);
        ReplaceTableCore::FieldWriter w(m_BBT_p[d], m_usBBTSize, ReplaceTableCore::FIELD_LSB_FIRST);
        u32 off = 0;
        for (u32 j = 0; j < n; ++j)
            if (list[j].dwBadBlk < m_usRBAStartNo) {
                w.Put16(off, (u16)list[j].dwBadBlk);
                off += 2;
            }
        m_TablesBuilt[d] = 1;
    }
    return stop;
}
