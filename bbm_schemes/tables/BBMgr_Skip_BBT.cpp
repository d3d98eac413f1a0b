#include "bbm_schemes/tables/BBMgr_Skip_BBT.h"

#include <cstdio>
#include <cstring>

BB_SCHEME_REGISTRATION(247, "Skip BBT", "..\\BBMgr_Skip_BBT", BBMgr_Skip_BBT)

BBMgr_Skip_BBT::BBMgr_Skip_BBT(BB_SCHEME_CTOR_ARGS)
    : BBMgr_Skip(BB_SCHEME_CTOR_PASS), m_SpecialEnd(0), m_MapEntries(0) {}

void BBMgr_Skip_BBT::Initialize() {
    BadBlockMgr::Initialize();
    m_MapEntries = m_dev_blocks - m_blk_bad_max;
    char text[120];
    if (m_dev_blocks > kMaxDeviceBlocks) {
        std::snprintf(text, sizeof text, "%u device blocks do not fit the 16-bit map entries (at most %u).",
                      (unsigned)m_dev_blocks, (unsigned)kMaxDeviceBlocks);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, text);
    }
    const u32 perPage = m_mainarea_sz_bytes / 2;
    if (perPage == 0 || (m_MapEntries + perPage - 1) / perPage > m_pages_per_block) {
        std::snprintf(text, sizeof text, "The map of %u entries does not fit the %u pages of block 0.",
                      (unsigned)m_MapEntries, (unsigned)m_pages_per_block);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, text);
    }

    // Kept whole: a device of 65536 blocks would otherwise end its
    // programmed area at block 0.
    m_SpecialEnd = m_dev_blocks;
    u32 v = 0;
    if (m_flash_api_p->FeatureValueGet("Special partition end block", &v)) m_SpecialEnd = v;
    for (u32 b = m_SpecialEnd; b < m_dev_blocks; ++b) m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, 0, 1);
    m_flash_api_p->BlockEnableCommit();

    if (!m_MapTable_p.Alloc(m_flash_api_p, m_MapEntries + 1) ||
        !m_MapPage_p.Alloc(m_flash_api_p, m_page_sz_bytes))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Malloc is not successful.");
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) std::memset(m_MapTable_p[d], 0xFF, (m_MapEntries + 1) * 2u);
}

bool BBMgr_Skip_BBT::BadBlocksReadNotify() {
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d)
        for (u32 i = 0; i < m_MapEntries; ++i) m_MapTable_p[d][i] = (u16)SkipPhysical((int)d, i, 0);
    return stop;
}

void BBMgr_Skip_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block != 0) return;
    mode = DATA_MODE_PER_DUT;
    const u32 perPage = m_mainarea_sz_bytes / 2;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        u8* out = m_MapPage_p[d];
        std::memset(out, 0xFF, m_page_sz_bytes);
        // The first n - L entries; the list is cut at "BB: max allowed".
        const u32 listed = m_bad_blk_cnt[d] < m_MapEntries ? m_bad_blk_cnt[d] : m_MapEntries;
        const u64 first = (u64)page * perPage, end = m_MapEntries - listed;
        for (u64 i = first; i < end && i < first + perPage; ++i)
            PutBE16(out + 2 * (i - first), m_MapTable_p[d][i]);
        data[d] = out;
    }
}
