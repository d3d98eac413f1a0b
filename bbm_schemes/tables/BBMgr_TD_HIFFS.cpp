#include "bbm_schemes/tables/BBMgr_TD_HIFFS.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "bbm_schemes/common/HiffsMap.h"
#include "bbm_schemes/tables/ReplaceTableCore.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(214, "MTK_MTD_MP", "..\\BBMgr_TD_HIFFS", BBMgr_TD_HIFFS)

namespace {
// The map's slots cover the reserve (m_blk_bad_max + 2 blocks) only when it
// ends before byte 492, where the zero bytes begin.
const u32 kMostBadMax = HiffsMap::kSlots - 2;
}  // namespace

BBMgr_TD_HIFFS::BBMgr_TD_HIFFS(BB_SCHEME_CTOR_ARGS)
    : BadBlockMgr(BB_SCHEME_CTOR_PASS),
      m_MapLogBlk_1(0),
      m_MapLogBlk_2(0),
      m_RsvStart(0),
      m_Map_PhyBlk_1{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
      m_Map_PhyBlk_2{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu} {
    ramlog_printf("BBMgr_TD_HIFFS: ctor\n");
}

BBMgr_TD_HIFFS::~BBMgr_TD_HIFFS() {
    ramlog_printf("BBMgr_TD_HIFFS: dtor\n");
}

void BBMgr_TD_HIFFS::Initialize() {
    BadBlockMgr::Initialize();
    ramlog_printf("BBMgr_TD_HIFFS::Initialize()\n");
    if (m_mainarea_sz_bytes < HiffsMap::kMapBytes)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "The map page needs a main area of 512 bytes");
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (!m_MapPage1_p[d])
            m_MapPage1_p[d].Hold(BBAlloc(m_page_sz_bytes, 1, "map page", __LINE__, kFile));
        if (!m_MapPage2_p[d])
            m_MapPage2_p[d].Hold(BBAlloc(m_page_sz_bytes, 1, "map page", __LINE__, kFile));
        std::memset(m_MapPage1_p[d], 0xFF, m_page_sz_bytes);
        std::memset(m_MapPage2_p[d], 0xFF, m_page_sz_bytes);
    }
    char line[160];
    if (m_blk_bad_max > kMostBadMax) {
        std::snprintf(line, sizeof line,
                      "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #%d\n",
                      (int)m_blk_bad_max);
        m_flash_api_p->EvtLogPost(line);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Too many bad block allowed");
    }
    // The map logical blocks lie below the last m_blk_bad_max image blocks,
    // the reserve at the device end.
    const u32 blocks = NumBlocksProgGet();
    if (blocks < m_blk_bad_max + 2)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Image too small for the two map blocks");
    m_MapLogBlk_1 = blocks - m_blk_bad_max - 1;
    m_MapLogBlk_2 = blocks - m_blk_bad_max - 2;
    std::snprintf(line, sizeof line,
                  "The two sectors(#%d, #%d) of sector table are reserved as 'BBM map blocks' and there should "
                  "be empty in your data file\n",
                  (int)m_MapLogBlk_1, (int)m_MapLogBlk_2);
    m_flash_api_p->EvtLogPost(line);
    m_RsvStart = m_dev_blocks - m_blk_bad_max - 2;
    // The reserve holds replacements and the maps only: no image block is
    // programmed into it at its own number.
    for (u32 b = m_RsvStart; b < m_dev_blocks; ++b)
        if (b != m_MapLogBlk_1 && b != m_MapLogBlk_2) m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, m_MapLogBlk_1, 1);
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, m_MapLogBlk_2, 1);
    m_flash_api_p->BlockEnableCommit();
}

u32 BBMgr_TD_HIFFS::NumBlocksProgGet() { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }

u32 BBMgr_TD_HIFFS::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_TD_HIFFS::BlockNumTranslate(u32 logical, u32* physical) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (logical == m_MapLogBlk_1)
            physical[d] = m_Map_PhyBlk_1[d];
        else if (logical == m_MapLogBlk_2)
            physical[d] = m_Map_PhyBlk_2[d];
        else
            physical[d] = ReplaceTableCore::ReplaceListTranslate(m_bad_blk_table[d], m_bad_blk_cnt[d], nullptr,
                                                                 logical);
    }
}

void BBMgr_TD_HIFFS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (page != 0 || (block != m_MapLogBlk_1 && block != m_MapLogBlk_2)) return;
    mode = DATA_MODE_PER_DUT;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = block == m_MapLogBlk_1 ? m_MapPage1_p[d] : m_MapPage2_p[d];
}

bool BBMgr_TD_HIFFS::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    const u32 a = m_RsvStart;
    BlockNumTranslate_Skip(a + 1, m_Map_PhyBlk_1, a);
    BlockNumTranslate_Skip(a, m_Map_PhyBlk_2, a);
    ramlog_printf("m_Map_PhyBlk_1[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", (unsigned)m_Map_PhyBlk_1[0],
                  (unsigned)m_Map_PhyBlk_1[1], (unsigned)m_Map_PhyBlk_1[2], (unsigned)m_Map_PhyBlk_1[3]);
    ramlog_printf("m_Map_PhyBlk_2[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", (unsigned)m_Map_PhyBlk_2[0],
                  (unsigned)m_Map_PhyBlk_2[1], (unsigned)m_Map_PhyBlk_2[2], (unsigned)m_Map_PhyBlk_2[3]);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) BuildMaps(d);
    return false;
}

// The base checks have cut the list to m_blk_bad_max records, so the
// replacements, handed out from the device end, and the bad blocks passed
// over use at most m_blk_bad_max of the reserve's m_blk_bad_max + 2 blocks:
// they never reach the map blocks, which are the first two good ones.
void BBMgr_TD_HIFFS::BuildMaps(int d) {
    BadBlkTable* list = m_bad_blk_table[d];
    const u32 n = m_bad_blk_cnt[d];
    const u32 a = m_RsvStart;
    const u32 slots = m_blk_bad_max + 2;
    u32 entries[HiffsMap::kSlots];
    for (u32 k = 0; k < slots; ++k) entries[k] = HiffsMap::kFree;
    entries[m_Map_PhyBlk_1[d] - a] = HiffsMap::kMapBlock;
    entries[m_Map_PhyBlk_2[d] - a] = HiffsMap::kMapBlock;

    u32 repl[HiffsMap::kSlots];
    ReplaceTableCore::RankReplaceInArea(list, n, a, m_dev_blocks, a, true, repl, nullptr);
    for (u32 j = 0; j < n; ++j) {
        const u32 w = list[j].dwBadBlk;
        if (w >= a) {
            list[j].dwReplaceBlk = w;
            entries[w - a] = HiffsMap::kBad;
        } else if (repl[j] == 0xFFFFFFFFu) {
            list[j].dwReplaceBlk = w;  // (not reached: see above)
        } else {
            list[j].dwReplaceBlk = repl[j];
            entries[repl[j] - a] = HiffsMap::Replaces(w);
        }
    }
    HiffsMap::WritePage(m_MapPage2_p[d], 1, 0, entries, slots);
    HiffsMap::WritePage(m_MapPage1_p[d], 0, 0, entries, slots);
}
