#include "bbm_schemes/skip_partition/BBMgr_MTK6516.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(238, "MTK Android Nand Writer 6516", "..\\BBMgr_MTK_Android_NAND_6516",
                       BBMgr_MTK6516)

const char BBMgr_MTK6516::MARK[41] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

namespace {
const char kNoMemory[] = "Not Enough Available Memory., NULL == m_PageBuf_p\n";
}  // namespace

BBMgr_MTK6516::BBMgr_MTK6516(BB_SCHEME_CTOR_ARGS)
    : BBMgr_Skip(BB_SCHEME_CTOR_PASS), m_MarkerLogBlk(0), m_bSetBBTable(false), m_MarkPos(0) {}

BBMgr_MTK6516::~BBMgr_MTK6516() { ramlog_printf("BBMgr_MTK6516: dtor\n"); }

u32 BBMgr_MTK6516::NumBlocksProgGet() { return BBMgr_Skip::NumBlocksProgGet() + 1; }

void BBMgr_MTK6516::Initialize() {
    BadBlockMgr::Initialize();
    u32 pos = 0;
    if (!m_flash_api_p->FeatureValueGet("BB: mark position", &pos) || pos == MARK_POS_DEFAULT_CODE)
        pos = MARK_POS_DEFAULT;
    m_MarkPos = pos;
    // The text pages need the text and the zero byte inside the page.
    if (m_page_sz_bytes < sizeof MARK + 1 || MarkByte() >= m_page_sz_bytes) {
        char msg[128];
        std::snprintf(msg, sizeof msg,
                      "'BB: mark position' %u puts the re-mark byte beyond the %u-byte page.",
                      (unsigned)pos, (unsigned)m_page_sz_bytes);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, msg);
    }
    // The list page holds every block the lists may name, 4 bytes each.
    if ((u64)m_blk_bad_max * 4 > m_page_sz_bytes) {
        char msg[128];
        std::snprintf(msg, sizeof msg,
                      "\"BB: max allowed\" (%u) exceeds the bad block list page (room for %u blocks)",
                      (unsigned)m_blk_bad_max, (unsigned)(m_page_sz_bytes / 4));
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, msg);
    }
    if (!m_PageBuf_p.Alloc(m_flash_api_p, m_page_sz_bytes, 0))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
    if ((!m_TextPage && !m_TextPage.Take(m_flash_api_p, m_page_sz_bytes)) ||
        (!m_BlankPage && !m_BlankPage.Take(m_flash_api_p, m_page_sz_bytes)))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
    std::memset(m_BlankPage.bytes(), 0xFF, m_page_sz_bytes);
    u8* text = m_TextPage.bytes();
    std::memset(text, 0xFF, m_page_sz_bytes);
    std::memcpy(text, MARK, sizeof MARK);
    // A 16-bit device's words carry the text high byte first.
    if (m_dev_word_size == 2) SwapEndianBuff(text, sizeof MARK + 1);
    text[MarkByte()] = 0x00;

    m_MarkerLogBlk = NumBlocksProgGet() - 1;
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, m_MarkerLogBlk, 1);
    m_flash_api_p->BlockEnableCommit();
    ramlog_printf("BBMgr_MTK6516::Initialize\n");
}

void BBMgr_MTK6516::BlockNumTranslate(u32 logical, u32* physical, u32 start) {
    if (logical != m_MarkerLogBlk) {
        BBMgr_Skip::BlockNumTranslate(logical, physical, start);
        return;
    }
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = m_dev_blocks - 1;
}

void BBMgr_MTK6516::FillListPage(u32 d) {
    u8* page = m_PageBuf_p[d];
    std::memset(page, 0, m_page_sz_bytes);
    const u32 room = m_page_sz_bytes / 4;
    const u32 n = m_bad_blk_table[d] ? (m_bad_blk_cnt[d] < room ? m_bad_blk_cnt[d] : room) : 0;
    for (u32 i = 0; i < n; ++i) PutBE32(page + 4 * i, m_bad_blk_table[d][i].dwBadBlk);
}

void BBMgr_MTK6516::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                ImagePageInfo& info) {
    const u32 ppb = m_pages_per_block;
    const bool list = page == ppb - 1;
    if (block != m_MarkerLogBlk || (list && !m_bSetBBTable) || !m_PageBuf_p.Allocated()) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    if (page >= ppb) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    if (list) {
        mode = DATA_MODE_PER_DUT;
        for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
            FillListPage(d);
            data[d] = m_PageBuf_p[d];
        }
        return;
    }
    const bool text = page == 0 || page == 1 || page == ppb - 4 || page == ppb - 2;
    mode = DATA_MODE_COMMON;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = text ? m_TextPage.bytes() : m_BlankPage.bytes();
}

bool BBMgr_MTK6516::BaseReadNotify(bool post_mark) {
    m_bSetBBTable = false;
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (post_mark) ramlog_printf("MARK = %s\n", MARK);
    m_bSetBBTable = true;
    ramlog_printf("m_bSetBBTable = %d\n", (int)m_bSetBBTable);
    return stop;
}

bool BBMgr_MTK6516::BadBlocksReadNotify() {
    // DUTs over the limit are failed by the base checks already.
    bool over[MAX_SOCKET_NUM];
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) over[d] = m_bad_blk_cnt[d] > m_blk_bad_max;
    bool stop = BaseReadNotify(true);
    if (m_MarkerLogBlk == 0) return stop;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (over[d] || SkipPhysical((int)d, m_MarkerLogBlk - 1, 0) < (u64)m_dev_blocks - 1) continue;
        char text[96];
        std::snprintf(text, sizeof text, "Last data block lands on the marker block on Skt%u",
                      (unsigned)SocketNumChange(d + 1));
        if (FailDut(d, text)) stop = true;
    }
    return stop;
}
