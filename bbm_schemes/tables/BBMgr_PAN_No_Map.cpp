#include "bbm_schemes/tables/BBMgr_PAN_No_Map.h"

#include <cstdio>

#include "bbm/BadBlockList.h"
#include "bbm_schemes/tables/ReplaceTableCore.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(127, "PAN No Map style", "..\\BBMgr_PAN_No_Map", BBMgrPAN_No_Map)

namespace {
// Main-area words per page, pages per block, boot-area blocks, reserve blocks.
const u32 findNumBootBlocks[3][4] = {
    {512, 32, 1024, 32},
    {2048, 64, 512, 32},
    {4096, 64, 256, 16},
};
}  // namespace

BBMgrPAN_Core::BBMgrPAN_Core(BB_SCHEME_CTOR_ARGS, const char* file)
    : BadBlockMgr(BB_SCHEME_CTOR_PASS),
      m_BootBlocks(0),
      m_ReserveBlocks(0),
      m_BlockMap_p{nullptr, nullptr, nullptr, nullptr},
      m_File(file),
      m_MapBuilt{0, 0, 0, 0} {
    for (const auto& row : findNumBootBlocks)
        if (row[0] == m_page_size && row[1] == m_pages_per_block) {
            m_BootBlocks = row[2];
            m_ReserveBlocks = row[3];
            break;
        }
    if (!m_BootBlocks)
        BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, m_File, "Device with these parameters is not found in table");
    // One block for the four maps, so a refusal leaves nothing behind.
    u32* maps =
        m_Maps.Hold(BBAlloc((size_t)MAX_SOCKET_NUM * m_BootBlocks, sizeof(u32), "boot area maps", __LINE__, m_File));
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) m_BlockMap_p[d] = maps + (size_t)d * m_BootBlocks;
}

void BBMgrPAN_Core::Initialize() {
    BadBlockMgr::Initialize();
    if (m_BootBlocks > m_dev_blocks) {
        char text[100];
        std::snprintf(text, sizeof text, "Boot area of %u blocks exceeds the device of %u blocks",
                      (unsigned)m_BootBlocks, (unsigned)m_dev_blocks);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File, text);
    }
    // Only the boot area below the reserve takes image blocks.
    for (u32 b = m_BootBlocks - m_ReserveBlocks; b < m_dev_blocks; ++b)
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
}

u32 BBMgrPAN_Core::NumBlocksProgGet() {
    const u32 area = m_BootBlocks - m_ReserveBlocks;
    return m_img_blocks < area ? m_img_blocks : area;
}

u32 BBMgrPAN_Core::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgrPAN_Core::BlockNumTranslate(u32 logical, u32* physical) {
    if (logical >= m_BootBlocks) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, m_File, nullptr);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = m_MapBuilt[d] ? m_BlockMap_p[d][logical] : 0xFFFFFFFFu;
}

// A DUT that the base checks or the limit fail gets no map (its blocks
// translate to none), so a map is built only where the reserve can serve
// every bad block of the lower boot area.
bool BBMgrPAN_Core::BadBlocksReadNotify() {
    u16 failed = 0;
    bool stop = BaseBadBlockChecks(true, &failed);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        m_MapBuilt[d] = 0;
        if (failed & (1u << d)) continue;
        char text[120];
        if (OverLimit(d, text, sizeof text)) {
            if (FailDut(d, text)) stop = true;
            continue;
        }
        MapBlocks(d);
    }
    return stop;
}

void BBMgrPAN_Core::MapBlocks(int d) {
    const BadBlkTable* list = m_bad_blk_table[d];
    const u32 n = m_bad_blk_cnt[d];
    const u32 low = m_BootBlocks - m_ReserveBlocks;
    u32* repl = m_bad_blk_scratch;  // one entry per listed record
    if (!ReplaceTableCore::RankReplaceInArea(list, n, low, m_BootBlocks, low, true, repl, nullptr))
        BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, m_File, "Too many bad blocks in Device");
    u32* map = m_BlockMap_p[d];
    for (u32 j = 0; j < m_BootBlocks; ++j) map[j] = j;
    for (u32 k = 0; k < n; ++k)
        if (list[k].dwBadBlk < low) map[list[k].dwBadBlk] = repl[k];
    m_MapBuilt[d] = 1;
}

BBMgrPAN_No_Map::BBMgrPAN_No_Map(BB_SCHEME_CTOR_ARGS) : BBMgrPAN_Core(BB_SCHEME_CTOR_PASS, kFile) {}

BBMgrPAN_No_Map::~BBMgrPAN_No_Map() { ramlog_printf("BBMgrPAN_No_Map: dtor\n"); }

bool BBMgrPAN_No_Map::OverLimit(int d, char* text, size_t len) {
    if (m_bad_blk_cnt[d] <= m_ReserveBlocks) return false;
    std::snprintf(text, len, "Too many bad blocks in SKT%d (%d bad blks)", (int)SocketNumChange(d + 1),
                  (int)m_bad_blk_cnt[d]);
    return true;
}
