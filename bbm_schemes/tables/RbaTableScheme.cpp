#include "bbm_schemes/tables/RbaTableScheme.h"

#include <cstdio>
#include <cstring>

#include "bbm/BadBlockList.h"
#include "platform/ose.h"

RbaTableScheme::RbaTableScheme(BB_SCHEME_CTOR_ARGS, const char* file)
    : BadBlockMgr(BB_SCHEME_CTOR_PASS),
      m_usRBAStartNo(0),
      m_usRBABlkAmount(0),
      m_usUBAStartNo(0),
      m_BBTBlk(0),
      m_MapBuilt{0, 0, 0, 0},
      m_File(file) {}

void RbaTableScheme::BlockNumTranslate(u32 logical, u32* physical) {
    if (logical >= m_dev_blocks) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, m_File, nullptr);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d)
        physical[d] = dwBlockMap[d] ? dwBlockMap[d][logical] : 0xFFFFFFFFu;
}

bool RbaTableScheme::BadBlocksReadNotify() {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) m_MapBuilt[d] = 0;
    if (BaseChecks()) return true;
    ramlog_printf("MapBlocks()\n");
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) MapBlocks(d);
    ramlog_printf("BBMgrRBA4LGE::BMPBufferGenerate()\n");
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) BMPBufferGenerate(d);
    return false;
}

bool RbaTableScheme::AllocMapsAndTables(u8 page_fill) {
    if (!dwBlockMap.Alloc(m_flash_api_p, m_dev_blocks) ||
        !m_pBBTPageBuf.Alloc(m_flash_api_p, m_mainarea_sz_bytes + m_spare_sz_bytes, page_fill))
        return false;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        std::memset(dwBlockMap[d], 0xFF, (size_t)m_dev_blocks * 4);
        m_MapBuilt[d] = 0;
    }
    return true;
}

void RbaTableScheme::TablePagesPerDut(u32 block, DATA_MODE_E& mode, u8** data) {
    ramlog_printf("Map Block = %d\n", (int)block);
    mode = DATA_MODE_PER_DUT;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_MapBuilt[d] ? m_pBBTPageBuf[d] : nullptr;
}

u32* RbaTableScheme::ReplaceBelowReserve(int d, ReplaceTableCore::AreaUse* use) {
    const BadBlkTable* list = m_bad_blk_table[d];
    const u32 n = m_bad_blk_cnt[d];
    ramlog_printf("BadBlockNum[%d] = %d\n", d, (int)n);
    ramlog_printf("m_usRBAStart#%d\n", (int)m_usRBAStartNo);
    if (BadBlockList::Contains(list, n, 0)) {
        char text[60];
        std::snprintf(text, sizeof text, "0 block is bad block on DUT%u \n", (unsigned)SocketNumChange(d + 1));
        FailDut(d, text);
    }
    u32* map = dwBlockMap[d];
    ReplaceTableCore::ReplaceFromReserve(*this, d, m_usRBAStartNo, m_dev_blocks, m_usRBAStartNo, map, use);
    return map;
}

void RbaTableScheme::WriteReplaceTable(int d, ReplaceTableCore::FieldOrder order, u32 signature, u32 count,
                                       u32 next) {
    ramlog_printf("BBMgrRBA4LGE::Make BadBlock Table Data\n");
    const BadBlkTable* list = m_bad_blk_table[d];
    const u32 n = m_bad_blk_cnt[d];
    u8* page = m_pBBTPageBuf[d];
    std::memset(page, 0x00, m_mainarea_sz_bytes);
    ReplaceTableCore::FieldWriter w(page, m_mainarea_sz_bytes, order);
    w.Put32(0, signature);
    w.Put32(4, count);
    w.Put32(8, next);
    u32 off = kTableHeaderBytes;
    for (u32 j = 0; j < n; ++j) {
        if (list[j].dwBadBlk >= m_usRBAStartNo) continue;
        w.Put32(off, list[j].dwBadBlk);
        w.Put32(off + 4, list[j].dwReplaceBlk);
        off += kTableEntryBytes;
    }
}
