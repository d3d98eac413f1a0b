#include "bbm_schemes/skip_partition/BBMgr_Skip_PalmOne.h"

#include <cstdio>
#include <cstring>

#include "ecc/CRC32.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(39, "Skip PalmOne", "..\\BBMgr_Skip_PalmOne", BBMgr_Skip_PalmOne)

BBMgr_Skip_PalmOne::BBMgr_Skip_PalmOne(BB_SCHEME_CTOR_ARGS)
    : BadBlockMgr(BB_SCHEME_CTOR_PASS), m_list_head(0), m_list_tail(0) {
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) m_list_cnt[d] = 0;
}

BBMgr_Skip_PalmOne::~BBMgr_Skip_PalmOne() { ramlog_printf("BBMgr_Skip_PalmOne: dtor\n"); }

u32 BBMgr_Skip_PalmOne::CrcOffset() const {
    // Behind a mark at spare byte 0 the CRC starts one byte later, so the
    // mark is never overwritten.
    return m_bb_mark_offset == 0 ? m_page_size + 1 : (m_page_size & ~3u);
}

void BBMgr_Skip_PalmOne::Initialize() {
    m_list_head = 0xCEFAADBA;
    m_list_tail = 0xAFDEFECA;
    m_bb_mark_offset = m_page_size == 2048 ? 0 : 5;

    // The list replaces page 15 of the first block, which the block must have.
    if (m_pages_per_block <= LIST_PAGE) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "The bad block list page %d needs more than %u pages per block",
                      (int)LIST_PAGE, (unsigned)m_pages_per_block);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, msg);
    }
    // The largest list (every block the base may list) must fit the page:
    // head, count, entries and tail in the first m_page_size bytes, the CRC
    // inside the page, and the work areas of MapBlocks.
    const u32 most = m_blk_bad_max;
    const u32 room = m_page_size >= 12 ? (m_page_size - 12) / 4 : 0;
    if (most > room || CrcOffset() > m_page_sz_bytes || m_page_sz_bytes - CrcOffset() < 4 ||
        most > m_dev_blocks / 2) {
        char msg[160];
        std::snprintf(msg, sizeof msg,
                      "\"BB: max allowed\" (%u) exceeds the bad block list page (room for %u "
                      "blocks)",
                      (unsigned)most, (unsigned)room);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, msg);
    }

    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) m_list_cnt[d] = 0;
    // Arrays a previous Initialize obtained are kept.
    if (!m_bb_hi.Alloc(m_flash_api_p, m_dev_blocks) || !m_bb_lo.Alloc(m_flash_api_p, m_dev_blocks) ||
        !m_bb_list.Alloc(m_flash_api_p, (m_dev_blocks + 1) / 2) || !m_list_page.Alloc(m_flash_api_p, m_page_sz_bytes))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Not Enough Available Memory., NULL == m_list_page\n");
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        m_list_page.Fill(d, 0xFF);
        std::memset(m_bb_list[d], 0xFF, m_bb_list.Count() * sizeof(u32));
    }
    BadBlockMgr::Initialize();
}

void BBMgr_Skip_PalmOne::BlockNumTranslate(u32 logical, u32* physical) {
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        const u64 phys = SkipPhysical(d, logical, 0);
        if (phys >= m_dev_blocks) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
        physical[d] = (u32)phys;
    }
}

u32 BBMgr_Skip_PalmOne::NumBlocksProgGet() {
    const u32 room = m_dev_blocks - m_blk_bad_max;
    return m_img_blocks < room ? m_img_blocks : room;
}

bool BBMgr_Skip_PalmOne::BadBlocksReadNotify() {
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    MapBlocks();
    return stop;
}

void BBMgr_Skip_PalmOne::MapBlocks() {
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        const BadBlkTable* list = m_bad_blk_table[d];
        u32 listed = list ? m_bad_blk_cnt[d] : 0;
        // Initialize sized the work areas for the largest list.
        if (listed > m_blk_bad_max) listed = m_blk_bad_max;
        if (!m_bb_hi[d] || !m_bb_lo[d] || !m_bb_list[d]) continue;
        u32 early = 0;
        for (u32 i = 0; i < listed; ++i) {
            const u32 b = list[i].dwBadBlk;
            if (b < 4 && ++early > 2) {
                char text[64];
                std::snprintf(text, sizeof text, "Too many early bad blocks on Skt%d",
                              (int)SocketNumChange(d + 1));
                FailDut(d, text);
            }
            m_bb_lo[d][i] = (u8)b;
            m_bb_hi[d][i] = (u8)(b >> 8);
        }
        for (u32 i = 0; i < listed; ++i) m_bb_list[d][i] = m_bb_lo[d][i] | (u32)m_bb_hi[d][i] << 8;
        m_list_cnt[d] = listed;
    }
}

void BBMgr_Skip_PalmOne::BuildListPage(u32 d) {
    u8* page = m_list_page[d];
    std::memset(page, 0xFF, m_page_sz_bytes);
    const u32 n = m_list_cnt[d];
    PutBE32(page, m_list_head);
    PutLE32(page + 4, n);
    for (u32 i = 0; i < n; ++i) PutLE32(page + 8 + 4 * i, m_bb_list[d][i]);
    PutBE32(page + 8 + 4 * n, m_list_tail);
    const u32 crc = calc_crc(page, m_page_size);
    PutLE32(page + CrcOffset(), crc);
}

void BBMgr_Skip_PalmOne::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                     ImagePageInfo& info) {
    if (block != LIST_BLOCK || page != LIST_PAGE) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        BuildListPage(d);
        data[d] = m_list_page[d];
    }
}

u32 BBMgr_Skip_PalmOne::calc_crc(const u8* buffer, u32 length) {
    return Crc32MsbLoaded(buffer, length);
}
