#include "bbm_schemes/tables/BBMgr_SamMS.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "bbm/BadBlockList.h"
#include "bbm_schemes/common/WorkSpaceImage.h"
#include "bbm_schemes/tables/ReplaceTableCore.h"
#include "ecc/Hamming.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(16, "Samsung Windows CE style", "..\\BBMgr_SamMS", BBMgr_SamMS)

namespace {
const u32 kCodeSpare = 8;  // spare bytes 8-10: the code of the page's first 512 bytes
}  // namespace

BBMgr_SamMS::BBMgr_SamMS(BB_SCHEME_CTOR_ARGS)
    : BadBlockMgr(BB_SCHEME_CTOR_PASS),
      m_BBFIBlock{0, 0, 0, 0},
      m_BBFICount{0, 0, 0, 0},
      m_BBFIBytes(0),
      m_SpareBytes(m_spare_sz_words * m_dev_word_size) {}

BBMgr_SamMS::~BBMgr_SamMS() { ramlog_printf("BBMgr_SamMS: dtor\n"); }

u32 BBMgr_SamMS::SlotOffset(u32 slot) const { return 2 * (slot + m_spare_sz_words * (slot / m_page_size)); }

u32 BBMgr_SamMS::GetPointerToBlockInBBFI(u32 j) const { return SlotOffset(j + 1); }

void BBMgr_SamMS::Initialize() {
    // First: the base keeps "BB: max allowed" below the device's blocks.
    BadBlockMgr::Initialize();
    // The slots are 16-bit words: the layout exists for 16-bit parts only.
    if (m_dev_word_size != 2)
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "The BBFI table needs a 16-bit device");
    // The image's first page and the table lie in the table block, the last
    // programmed block.
    if (m_img_blocks + m_blk_bad_max < m_dev_blocks) {
        char text[100];
        std::snprintf(text, sizeof text, "Image of %u blocks ends before the BBFI table block %u",
                      (unsigned)m_img_blocks, (unsigned)(m_dev_blocks - m_blk_bad_max - 1));
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, text);
    }
    // Count and entries up to the last device block, with the spare area of
    // each page they fill, within ppb - 1 pages.
    if (m_pages_per_block < 2 || m_dev_blocks / m_page_size >= m_pages_per_block - 1 ||
        m_SpareBytes < kCodeSpare + 3 || m_mainarea_sz_bytes < 512)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "The BBFI table does not fit the table block");
    if ((!m_ImagePage0_p && !m_ImagePage0_p.Take(m_flash_api_p, m_page_sz_bytes)) ||
        (!m_NextPage_p && !m_NextPage_p.Take(m_flash_api_p, m_page_sz_bytes)) ||
        (!m_Page0Spare_p && !m_Page0Spare_p.Take(m_flash_api_p, m_SpareBytes)))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "No enough host memory for the BBFI table");
    WorkSpaceImage::Read(m_flash_api_p, 0, m_ImagePage0_p.bytes(), m_page_sz_bytes, kFile);
    std::memcpy(m_Page0Spare_p.bytes(), m_ImagePage0_p.bytes() + m_mainarea_sz_bytes, m_SpareBytes);
    m_BBFIBytes = m_page_sz_bytes * (m_pages_per_block - 1);
    if (!m_BBFI_p.Alloc(m_flash_api_p, m_BBFIBytes, 0xFF))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "No enough host memory for the BBFI table");
}

u32 BBMgr_SamMS::NumBlocksProgGet() {
    const u32 below = m_dev_blocks - m_blk_bad_max;
    return m_img_blocks < below ? m_img_blocks : below;
}

u32 BBMgr_SamMS::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_SamMS::BlockNumTranslate(u32 logical, u32* physical) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (logical == TableBlock()) {
            physical[d] = m_BBFIBlock[d];
            continue;
        }
        const u32 off = GetPointerToBlockInBBFI(logical);
        const u8* t = m_BBFI_p[d];
        const u32 v = t && off + 1 < m_BBFIBytes ? (u32)t[off] | ((u32)t[off + 1] << 8) : 0xFFFFu;
        physical[d] = v == 0xFFFFu ? logical : v;
    }
}

void BBMgr_SamMS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
    if (block == TableBlock()) {
        mode = DATA_MODE_PER_DUT;
        if (page >= m_pages_per_block) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Bad pBFFI");
        for (int d = 0; d < MAX_SOCKET_NUM; ++d)
            data[d] = page == 0 ? m_ImagePage0_p.bytes() : m_BBFI_p[d] + (page - 1) * m_page_sz_bytes;
        return;
    }
    if (page + 1 < m_pages_per_block) {
        BadBlockMgr::PageDataGet(block, page + 1, mode, data, info);
        return;
    }
    // The last page holds the next block's first page, which lies beyond a
    // slice that ends with this block.
    if (block == info.start_blk + info.num_blks - 1) {
        const u64 offset = ((u64)block + 1) * m_pages_per_block * m_page_sz_bytes;
        if (offset > 0xFFFFFFFFu) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
        WorkSpaceImage::Read(m_flash_api_p, (u32)offset, m_NextPage_p.bytes(), m_page_sz_bytes, kFile);
        mode = DATA_MODE_COMMON;
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_NextPage_p.bytes();
        return;
    }
    BadBlockMgr::PageDataGet(block + 1, 0, mode, data, info);
}

bool BBMgr_SamMS::BadBlocksReadNotify() {
    u16 failed = 0;
    bool stop = BaseBadBlockChecks(true, &failed);
    if (stop) return true;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        m_BBFI_p.Fill(d, 0xFF);
        m_BBFIBlock[d] = TableBlock();
        m_BBFICount[d] = 0;
        if (failed & (1u << d)) continue;  // no table for a DUT the checks failed
        BuildTable(d);
        if (m_BBFICount[d] >= m_blk_bad_max && TooMany(d)) stop = true;
    }
    return stop;
}

bool BBMgr_SamMS::TooMany(int d) {
    char text[80];
    std::snprintf(text, sizeof text, "Number of bad blocks exceeds maximum on dut%d", (int)SocketNumChange(d + 1));
    return FailDut(d, text);
}

void BBMgr_SamMS::BuildTable(int d) {
    const BadBlkTable* list = m_bad_blk_table[d];
    const u32 n = m_bad_blk_cnt[d];
    const u32 L = m_dev_blocks - 1, M = m_blk_bad_max;
    u8* t = m_BBFI_p[d];
    u32 count = 0;
    // The table block: the highest block that is not listed, searched from
    // the top over M + 1 blocks; the search ends on the block below them.
    u32 cur = L;
    while (cur + M >= L && cur > 0 && BadBlockList::Contains(list, n, cur)) {
        ++count;
        --cur;
    }
    m_BBFIBlock[d] = cur;
    m_BBFICount[d] = count;
    if (count >= M) return;  // the table stays erased; the caller fails the DUT

    ReplaceTableCore::FieldWriter w(t, m_BBFIBytes, ReplaceTableCore::FIELD_LSB_FIRST);
    u16 k = (u16)(cur - 1);
    for (u32 j = 0; j <= L; ++j) {
        if (!BadBlockList::Contains(list, n, j)) {
            w.Put16(GetPointerToBlockInBBFI(j), 0xFFFF);
            continue;
        }
        ++count;
        while (BadBlockList::Contains(list, n, k) && count <= M) {
            ++count;
            --k;
        }
        w.Put16(GetPointerToBlockInBBFI(j), k);
        --k;
    }
    m_BBFICount[d] = count;
    w.Put16(SlotOffset(0), (u16)count);
    // Every page whose last main slot holds an entry carries the image's
    // first spare area with the code of its first 512 bytes.
    for (u32 q = 0; (q + 1) * m_page_size - 1 <= m_dev_blocks; ++q) {
        u8* page = t + q * m_page_sz_bytes;
        std::memcpy(page + m_mainarea_sz_bytes, m_Page0Spare_p.bytes(), m_SpareBytes);
        make_ecc_512(page);
        std::memcpy(page + m_mainarea_sz_bytes + kCodeSpare, ecc_gen, 3);
    }
}
