#include "bbm_schemes/tables/BBMgr_FS.h"

#include <cstdio>
#include <cstring>

#include "bbm/BadBlockList.h"
#include "host_link/LM_Phapi.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(11, "File System style", "..\\BBMgr_FS", BBMgrFS)

using namespace ReplaceTableCore;

namespace {
// The map follows the image's own first bytes of block 0 page 0.
const u32 kMapOffset = 8;
}  // namespace

BBMgrFS::BBMgrFS(BB_SCHEME_CTOR_ARGS)
    : BadBlockMgr(BB_SCHEME_CTOR_PASS),
      m_usRBAStartNo(0),
      m_usRBABlkAmount(0),
      m_MapPageBytes(0),
      m_MapFailed{0, 0, 0, 0} {
}

BBMgrFS::~BBMgrFS() {
    ramlog_printf("BBMgrFS: dtor\n");
}

void BBMgrFS::Initialize() {
    m_flash_api_p->EvtLogPost("No image page get.\n");
    m_usRBABlkAmount = m_blk_bad_max;
    m_MapPageBytes = m_dev_word_size * (m_page_size + m_spare_sz_words);
    BadBlockMgr::Initialize();

    if (!m_MapPage_p.Alloc(m_flash_api_p, m_MapPageBytes, 0xFF))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Allocation of FS map Failed.");
    if (!m_Page0_p.Alloc(m_flash_api_p, m_MapPageBytes, 0xFF))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Allocation of FS map page 0 Failed.");

    // Block 0 carries the map: it must be good.
    m_needed_good_blk_start = 0;
    m_needed_good_blk_size = 1;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        m_bad_blk_cnt[d] = 0;
        m_MapFailed[d] = 0;
    }
    m_usRBAStartNo = m_dev_blocks - m_usRBABlkAmount;

    char text[100];
    std::snprintf(text, sizeof text, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", (int)m_usRBAStartNo,
                  (int)m_usRBABlkAmount);
    m_flash_api_p->EvtLogPost(text);
    std::snprintf(text, sizeof text, "m_usUBAStartNo=%d", 0);
    m_flash_api_p->EvtLogPost(text);

    if (m_img_blocks > m_dev_blocks)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Image blks exceed device blks");
    if (m_dev_blocks == 0) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "UBA area exceeds device size.");
    if (m_usRBABlkAmount > m_dev_blocks || m_usRBAStartNo > m_dev_blocks - m_usRBABlkAmount)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "RBA area exceeds device size.");
    if (m_usRBAStartNo == 0) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "UBA start block is in RBA area.");

    u64 maxData = (u64)m_MapPageBytes * (m_dev_blocks - m_usRBABlkAmount) * m_pages_per_block;
    if (maxData > 0xFFFFFFFFull) maxData = 0xFFFFFFFFull;
    std::snprintf(text, sizeof text, "Max user data size = %u bytes", (unsigned)maxData);
    m_flash_api_p->EvtLogPost(text);
    UserDataSizeCheck((u32)maxData);
}

u32 BBMgrFS::NumBlocksProgGet() { return m_img_blocks < m_usRBAStartNo ? m_img_blocks : m_usRBAStartNo; }

u32 BBMgrFS::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgrFS::BlockNumTranslate(u32 logical, u32* physical) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const int j = m_MapFailed[d] ? -1 : BadBlockList::IndexOf(m_bad_blk_table[d], m_bad_blk_cnt[d], logical);
        if (j >= 0)
            physical[d] = m_bad_blk_table[d][j].dwReplaceBlk;
        else
            physical[d] = logical < m_usRBAStartNo ? logical : logical + m_usRBABlkAmount;
    }
}

void BBMgrFS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block != 0 || page != 0) return;
    mode = DATA_MODE_PER_DUT;
    const u8* image = data[0];
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        u8* buf = m_Page0_p[d];
        std::memcpy(buf, image, kMapOffset);
        std::memcpy(buf + kMapOffset, m_MapPage_p[d] + kMapOffset, m_MapPageBytes - kMapOffset);
        data[d] = buf;
    }
}

void BBMgrFS::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) {
    BadBlockMgr::PageDataGetRead(block, page, data, info);
}

bool BBMgrFS::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) {
        // No replacements were computed: every socket keeps its numbers.
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) m_MapFailed[d] = 1;
        return true;
    }
    return BMPBufferGenerate();
}

bool BBMgrFS::BMPBufferGenerate() {
    bool stop = false;
    FieldOrder order = FIELD_LSB_FIRST;
    if (m_dev_word_size == 2 && m_flash_api_p->HostFlagGet(HOST_FLAG_BYTE_SWAP) == 0)
        order = FIELD_MSB_FIRST;
    char text[120];
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        BadBlkTable* list = m_bad_blk_table[d];
        const u32 n = m_bad_blk_cnt[d];
        m_MapFailed[d] = 0;
        if (BadBlockList::IndexOf(list, n, 0) >= 0) {
            std::snprintf(text, sizeof text, "Block 0 for map table is bad on DUT%d.", d + 1);
            if (FailDut(d, text, 0)) stop = true;
        }
        // Replacements: the k-th record takes RBA block k, pushed on past
        // every listed block it meets; the push is not reset between
        // records.
        u16 c = 0;
        for (u32 k = 0; k < n; ++k) {
            const u32 b = m_usRBAStartNo + k;
            for (u32 i = 0; i < n; ++i)
                if (b + c == list[i].dwBadBlk) ++c;
            list[k].dwReplaceBlk = b + c;
        }
        // A reserved area with many bad blocks of its own can push a
        // replacement past the device: that device cannot be served.
        for (u32 k = 0; k < n && !m_MapFailed[d]; ++k) {
            if (list[k].dwReplaceBlk < m_dev_blocks) continue;
            std::snprintf(text, sizeof text,
                          "Replacement block %u of bad block %u exceeds device size on DUT%d.",
                          (unsigned)list[k].dwReplaceBlk, (unsigned)list[k].dwBadBlk, d + 1);
            m_MapFailed[d] = 1;
            if (FailDut(d, text)) stop = true;
        }
        FieldWriter w(m_MapPage_p[d], m_MapPageBytes, order);
        w.Fill(kMapOffset, m_MapPageBytes, 0xFF);
        for (u32 k = 0; k < n; ++k) {
            w.Put16(kMapOffset + 4 * k, (u16)list[k].dwBadBlk);
            w.Put16(kMapOffset + 4 * k + 2, (u16)list[k].dwReplaceBlk);
        }
    }
    return stop;
}
