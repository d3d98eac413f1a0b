#include "bbm_schemes/tables/BBMgr_Techsonic.h"

#include <cstdio>
#include <cstring>

#include "host_link/LM_Phapi.h"
#include "platform/ose.h"

using namespace ReplaceTableCore;

namespace {
const char kOffsetOption[] = "device blocks offset";
}

BBMgr_TechsonicBase::BBMgr_TechsonicBase(BB_SCHEME_CTOR_ARGS, const Format* format,
                                         const char* class_name, const char* file)
    : BBMgr_Skip(BB_SCHEME_CTOR_PASS),
      m_DevBlocksOffset(0),
      m_RoomFailed{0, 0, 0, 0},
      m_Format(format),
      m_ClassName(class_name),
      m_File(file) {
}

BBMgr_TechsonicBase::~BBMgr_TechsonicBase() {
    ramlog_printf("%s: dtor\n", m_ClassName);
}

void BBMgr_TechsonicBase::Initialize() {
    BadBlockMgr::Initialize();
    if (!m_TablePage_p.Alloc(m_flash_api_p, m_dev_word_size * (m_page_size + m_spare_sz_words), 0xFF))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File, "No Enough memory allocated\n");
    u32 v = 0;
    if (m_flash_api_p->FeatureValueGet(kOffsetOption, &v)) m_DevBlocksOffset = v;
    // The offset and the skip room must leave the device at least one
    // block for the image.
    if (m_DevBlocksOffset >= m_dev_blocks - m_blk_bad_max)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File,
                      "the value of 'device blocks offset' is over range!");
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) m_RoomFailed[d] = 0;
    SelectTableBlock();
}

u32 BBMgr_TechsonicBase::ImageBlocks() const {
    const u32 room = m_dev_blocks - m_DevBlocksOffset - m_blk_bad_max;
    return m_img_blocks < room ? m_img_blocks : room;
}

u32 BBMgr_TechsonicBase::NumBlocksProgGet() { return ImageBlocks() + (m_DevBlocksOffset == 0 ? 1 : 0); }

u32 BBMgr_TechsonicBase::NumBlocksReadGet() { return ImageBlocks(); }

void BBMgr_TechsonicBase::BlockNumTranslate(u32 logical, u32* physical) {
    const u32 n = NumBlocksProgGet();
    const bool table = m_DevBlocksOffset == 0 && logical == n - 1;
    // The image starts one good block on: the first good block (or, with an
    // offset, the first offset + 1 good blocks) is not image data.
    const u64 goodIndex = table ? 0 : (u64)logical + m_DevBlocksOffset + 1;
    const u16 active = ActiveDUTMaskGet();
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        u64 p = goodIndex > 0xFFFFFFFFull ? goodIndex
                                          : SkipPhysical(d, (u32)goodIndex, 0);
        if (p >= m_dev_blocks && !m_RoomFailed[d] && (active & (1u << d)))
            BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, m_File, nullptr);
        physical[d] = p > 0xFFFFFFFFull ? 0xFFFFFFFFu : (u32)p;
    }
}

void BBMgr_TechsonicBase::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                      ImagePageInfo& info) {
    mode = DATA_MODE_COMMON;
    const u32 n = NumBlocksProgGet();
    if (block > n || page > m_pages_per_block) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, m_File, nullptr);
    if (m_DevBlocksOffset == 0 && block == n - 1) {
        mode = DATA_MODE_PER_DUT;
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_TablePage_p[d];
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
}

bool BBMgr_TechsonicBase::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    // The image needs ImageBlocks() + offset + 1 good blocks (the table
    // block or the skipped offset blocks come first); the base allows up to
    // the limit, which then leaves one block too few.
    const u64 need = (u64)ImageBlocks() + m_DevBlocksOffset + 1;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        m_RoomFailed[d] = 0;
        const u32 listed = m_bad_blk_cnt[d];
        if (need + listed <= m_dev_blocks) continue;
        char text[100];
        std::snprintf(text, sizeof text, "To many bad blocks on Skt%u, need:%u blocks",
                      (unsigned)SocketNumChange(d + 1), (unsigned)(listed + 1));
        m_RoomFailed[d] = 1;
        if (FailDut(d, text)) return true;
    }
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) BuildTable(d);
    return false;
}

void BBMgr_TechsonicBase::BuildTable(int d) {
    FieldWriter w(m_TablePage_p[d], m_TablePage_p.Bytes(), FIELD_LSB_FIRST);
    w.Fill(0, m_TablePage_p.Bytes(), 0xFF);
    w.PutBytes(0, m_Format->signature, 13);
    w.Put8(13, 0x00);
    const u32 n = m_bad_blk_cnt[d];
    if (m_Format->countBytes == 1)
        w.Put8(16, (u8)(n + 1));
    else
        w.Put16(16, (u16)(n + 1));
    w.Put16(16 + m_Format->countBytes, 0x0000);
    // An entry that would not fit the page is left out.
    for (u32 k = 0; k < n; ++k) w.Put16(m_Format->entriesOffset + 2 * k, (u16)m_bad_blk_table[d][k].dwBadBlk);
}
