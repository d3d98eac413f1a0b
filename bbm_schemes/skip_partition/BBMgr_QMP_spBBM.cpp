#include "bbm_schemes/skip_partition/BBMgr_QMP_spBBM.h"

#include <cstdio>
#include <cstring>

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(219, "QMP with Special BB Mark", "..\\BBMgr_QMPwithSpecialBBM",
                       BBMgr_QMP_spBBM)

using namespace PartitionCore;

BBMgr_QMP_spBBM::BBMgr_QMP_spBBM(BB_SCHEME_CTOR_ARGS)
    : BBMgr_QualcommMPF(BB_SCHEME_CTOR_PASS),
      m_bbm_page_start(0),
      m_bbm_pages(2),
      m_bbm_location(0),
      m_bbm_bytes(0) {
    ramlog_printf("BBMgr_QMP_spBBM construct\n");
}

BBMgr_QMP_spBBM::~BBMgr_QMP_spBBM() {
    ramlog_printf("BBMgr_QMP_spBBM Destruct()\n");
}

void BBMgr_QMP_spBBM::Initialize() {
    ramlog_printf("BBMgr_QMP_spBBM Initialize()\n");
    BBMgr_QualcommMPF::Initialize();
    if (!m_BBTable) {
        if (!m_BBTable.Hold(BBHeapAlloc(m_dev_blocks, 1)))
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile,
                  "Not Enough Available Memory., NULL == m_BBTable\n");
    }
    FlashProgAPI* host = m_flash_api_p;
    u32 v = 0;
    m_bbm_page_start = 0;
    m_bbm_pages = 2;
    m_bbm_location = 0;
    m_bbm_bytes = (u16)m_dev_word_size;
    if (host->FeatureValueGet("BBM location Page within Block", &v) && v < m_pages_per_block &&
        v <= 0xFFFF)
        m_bbm_page_start = (u16)v;
    if (host->FeatureValueGet("BBM location Pages", &v) &&
        v <= m_pages_per_block - m_bbm_page_start && v <= 0xFFFF)
        m_bbm_pages = (u16)v;
    if (host->FeatureValueGet("BBM location in Main Area", &v) && v < m_mainarea_sz_words &&
        v <= 0xFFFF)
        m_bbm_location = (u16)v;
    if (host->FeatureValueGet("BBM bytes in Main Area", &v) &&
        v <= (m_mainarea_sz_words - m_bbm_location) * m_dev_word_size && v <= 0xFFFF)
        m_bbm_bytes = (u16)v;
    // The checked pages stay inside the block: a first page near the block
    // end keeps only the pages up to the block's last.
    const u32 room = m_pages_per_block > m_bbm_page_start ? m_pages_per_block - m_bbm_page_start : 0;
    if (m_bbm_pages > room) m_bbm_pages = (u16)room;

    char line[160];
    host->EvtLogPost("If use the BBM specified BBM detection, then:\n");
    std::snprintf(line, sizeof line,
                  "BB location in Main Area: #%d(byte or word, depends on device, 0 based), takes "
                  "#%d bytes\n",
                  (int)m_bbm_location, (int)m_bbm_bytes);
    host->EvtLogPost(line);
    std::snprintf(line, sizeof line, "In page #%d to #%d, (0 based) of each block\n",
                  (int)m_bbm_page_start, (int)m_bbm_page_start + (int)m_bbm_pages - 1);
    host->EvtLogPost(line);
    host->EvtLogPost("----------------------------------------------\n");
}

int BBMgr_QMP_spBBM::BB_InitialHandleBBMark() {
    if (m_BBTable) std::memset(m_BBTable, 0, m_dev_blocks);
    return 1;
}

int BBMgr_QMP_spBBM::BB_MarkGetNumPages(int block) {
    (void)block;
    return m_bbm_pages;
}

void BBMgr_QMP_spBBM::MarkWords(u32& first, u32& count) const {
    first = m_bbm_location;
    count = m_dev_word_size == 1 ? m_bbm_bytes : (m_bbm_bytes + 1u) / 2u;
}

int BBMgr_QMP_spBBM::BB_MarkQueryPage(int index, int block, int& page, u16* data, u16* mask) {
    (void)block;
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "DEVICE WIDTH not supported!\n");
    page = (int)m_bbm_page_start + index;
    if (!data || !mask) return 1;
    for (u32 k = 0; k < m_page_sz_words; ++k) {
        data[k] = 0xFFFF;
        mask[k] = 0xFFFF;
    }
    u32 first, count;
    MarkWords(first, count);
    for (u32 k = 0; k < count && first + k < m_page_sz_words; ++k)
        mask[first + k] = m_dev_word_size == 1 ? 0xFF00 : 0x0000;
    if (m_dev_word_size == 2 && (m_bbm_bytes & 1) && count > 0 && first + count - 1 < m_page_sz_words)
        mask[first + count - 1] = 0xFF00;
    return 1;
}

int BBMgr_QMP_spBBM::BB_MarkAnalyzePageResult(int index, int block, u16* result) {
    (void)index;
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "DEVICE WIDTH not supported!\n");
    u32 first, count;
    MarkWords(first, count);
    u16 duts = 0;
    for (u32 k = 0; result && k < count && first + k < m_page_sz_words; ++k) duts |= result[first + k];
    duts &= 0x0F;
    if (m_BBTable && block >= 0 && (u32)block < m_dev_blocks) m_BBTable[block] |= (u8)duts;
    return duts;
}

int BBMgr_QMP_spBBM::BB_GetBadBlockInfo(u8* bad_block_info) {
    if (!bad_block_info || !m_BBTable) return 0;
    std::memcpy(bad_block_info, m_BBTable, m_dev_blocks);
    return 1;
}
