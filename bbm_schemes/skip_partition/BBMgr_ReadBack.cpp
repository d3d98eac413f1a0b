#include "bbm_schemes/skip_partition/BBMgr_ReadBack.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "bbm/BadBlockList.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(140, "BBM_ReadBack", "..\\BBMgr_ReadBack", BBMgr_ReadBack)

namespace {
// The special mark codes a style may name (whole word, low byte, high byte).
constexpr u32 kMarkStyleFirst = 1, kMarkStyleLast = 6;
constexpr u16 kMarkEnd = 15;
}  // namespace

BBMgr_ReadBack::BBMgr_ReadBack(BB_SCHEME_CTOR_ARGS)
    : BadBlockMgr(BB_SCHEME_CTOR_PASS),
      m_bReadBad(false),
      m_bMoveRead(false),
      m_ReadFrom(0),
      m_ReadTotal(0),
      m_bDefaultMark(true) {}

BBMgr_ReadBack::~BBMgr_ReadBack() { ramlog_printf("BBMgr_ReadBack: dtor\n"); }

u32 BBMgr_ReadBack::NumBlocksProgGet() {
    if (m_bMoveRead) return m_ReadTotal;
    return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
}

void BBMgr_ReadBack::Initialize() {
    FlashProgAPI* host = m_flash_api_p;
    const std::string bangs(58, '!');
    host->EvtLogPost("BBMgr_ReadBack::Initialize()\n");
    host->EvtLogPost(("\n" + bangs + "\n").c_str());
    host->EvtLogPost("This BBM can only be used for 'Load Master' or 'Read Job'\n");
    host->EvtLogPost("If you machine get dead while read or verify, Please ask Quorvane Algo Engineer\n");
    host->EvtLogPost(
        "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() "
        "properly\n");
    host->EvtLogPost("\nAnd, it's prefered to close the 'partial download' feature\n");
    host->EvtLogPost((bangs + "\n\n").c_str());
    BadBlockMgr::Initialize();

    m_bReadBad = false;
    m_bMoveRead = false;
    m_ReadFrom = 0;
    m_ReadTotal = m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
    m_bDefaultMark = true;
    ReadWindow();
    ReadMarkStyle();
    PostSummary();
}

void BBMgr_ReadBack::ReadWindow() {
    FlashProgAPI* host = m_flash_api_p;
    u32 v = 0;
    if (host->FeatureValueGet("BBM RB: Read Bad Blocks", &v)) m_bReadBad = v != 0;
    if (host->FeatureValueGet("BBM RB: Move Read Blocks", &v)) m_bMoveRead = v != 0;
    // Out-of-range values are replaced, each bound compared by subtraction
    // so that no sum wraps.
    if (host->FeatureValueGet("BBM RB: Read Chip Blocks From", &v))
        m_ReadFrom = v < (m_bMoveRead ? m_dev_blocks : m_ReadTotal) ? v : 0;
    const bool has_total = host->FeatureValueGet("BBM RB: Total Read Blocks", &v) != 0;
    if (m_bMoveRead) {
        const u32 room = m_dev_blocks - m_ReadFrom;
        m_ReadTotal = has_total && v != 0 && v <= m_img_blocks && v <= room ? v : room;
        if (m_ReadTotal > m_img_blocks) m_ReadTotal = m_img_blocks;
    } else {
        const u32 room = m_ReadTotal > m_ReadFrom ? m_ReadTotal - m_ReadFrom : 0;
        m_ReadTotal = has_total && v != 0 && v <= room ? v : room;
    }
}

void BBMgr_ReadBack::ReadMarkStyle() {
    FlashProgAPI* host = m_flash_api_p;
    u32 style = 0, location = 0;
    if (!host->FeatureValueGet("BBM RB: BB Mark Style", &style) || style == 0) return;
    // The style is the code placed in the array: one of the mark codes.
    if (style < kMarkStyleFirst || style > kMarkStyleLast) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "'BBM RB: BB Mark Style' has bad value %u (mark codes are 1 to 6)",
                      (unsigned)style);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, msg);
    }
    if (!host->FeatureValueGet("BBM RB: BB Mark Location", &location))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "'BBM RB: BB Mark Location' missed");
    if (location >= m_spare_sz_words)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "'BBM RB: BB Mark Location' has bad value");
    m_bDefaultMark = false;
    char line[96];
    std::snprintf(line, sizeof line, "BB mark located at #%dth of spare area, style is 0x%X\n", (int)location,
                  (unsigned)style);
    host->EvtLogPost(line);
    const u32 codes = m_spare_sz_words + 1;
    if (!m_SpecialBBMark_p && !m_SpecialBBMark_p.Take(host, codes * 2))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Not Enough Available Memory., NULL == m_SpecialBBMark_p\n");
    u16* a = m_SpecialBBMark_p.words();
    for (u32 i = 0; i < codes; ++i) a[i] = i < location ? 0 : i == location ? (u16)style : kMarkEnd;
}

void BBMgr_ReadBack::PostSummary() {
    FlashProgAPI* host = m_flash_api_p;
    char line[160];
    const int from = (int)m_ReadFrom, last = (int)(m_ReadFrom + m_ReadTotal - 1);
    host->EvtLogPost("\nAccording the default settings and/or the special feature settings, \n");
    host->EvtLogPost("This BBM will work as below information: \n");
    if (m_bReadBad) {
        host->EvtLogPost("As enabled to read the bad block, Please pay attention to the below settings:\n");
        host->EvtLogPost("___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n");
        host->EvtLogPost("___2nd, Verify may have errors because of the error-bits;\n\n");
    }
    std::snprintf(line, sizeof line,
                  "Only blocks #%dth ~ #%dth of the chip will be read and other location of the image file is "
                  "meaningless\n",
                  from, last);
    host->EvtLogPost(line);
    if (m_bMoveRead)
        std::snprintf(line, sizeof line,
                      "#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of the image file.\n",
                      from, last, (int)m_ReadTotal - 1);
    else
        std::snprintf(line, sizeof line,
                      "#%dth ~ #%dth blocks of the chip will located at the same location of the image file.\n",
                      from, last);
    host->EvtLogPost(line);
    host->EvtLogPost(
        "\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over "
        "range!\n");
}

bool BBMgr_ReadBack::BadOnAnyDut(u32 b, int* dut) const {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (!BadBlockList::Contains(m_bad_blk_table[d], m_bad_blk_cnt[d], b)) continue;
        if (dut) *dut = d;
        return true;
    }
    return false;
}

void BBMgr_ReadBack::BlockNumTranslate(u32 logical, u32* physical) {
    const u32 chip = ChipBlock(logical);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        physical[d] = chip;
        if (m_bReadBad || !BadBlockList::Contains(m_bad_blk_table[d], m_bad_blk_cnt[d], chip)) continue;
        ramlog_printf("BlockNumTranslate Bad block at dut #%d, block #%d\n", d, (int)logical);
        physical[d] = 0;
    }
}

void BBMgr_ReadBack::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) {
    data = nullptr;
    const bool outside = m_bMoveRead ? block >= m_ReadTotal
                                     : block < m_ReadFrom || block - m_ReadFrom >= m_ReadTotal;
    if (outside) {
        if (page == 0)
            ramlog_printf(m_bMoveRead ? "PageDataGetRead Block #%d over range B\n"
                                      : "PageDataGetRead Block #%d over range A\n",
                          (int)block);
        return;
    }
    int dut = 0;
    if (!m_bReadBad && BadOnAnyDut(ChipBlock(block), &dut)) {
        if (page == 0) ramlog_printf("PageDataGetRead Bad block at dut #%d, block #%d\n", dut, (int)block);
        return;
    }
    BadBlockMgr::PageDataGetRead(block, page, data, info);
}

void BBMgr_ReadBack::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
    u8* p = nullptr;
    PageDataGetRead(block, page, p, info);
    mode = DATA_MODE_COMMON;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = p;
}
