#include "bbm_schemes/tables/BBMgr_Skip_Partition_Table.h"

#include <cstdio>
#include <cstring>

#include "ecc/BchSerial.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(183, "Skip in Partitions with Table", "..\\BBMgr_Skip_Partition_Table",
                       BBMgr_Skip_Partition_Table)

const char* const BBMgr_Skip_Partition_Table::kShortage = "Not enough blocks in partition %d on DUT%d \n";

namespace {

// The sector's bytes in pairs, the odd byte first, then the three spare
// bytes last byte first, each from bit 0 up; the remainder's x^j in byte
// j / 8, bit j % 8.
const BchSerialCode kCode13 = {kBch13T8Generator, true, 3, true, false, nullptr, false, false};

// A field: the low 16 bits, low byte first, then two zero bytes.
void UpdateInfo(u8* at, u32 value) {
    at[0] = (u8)value;
    at[1] = (u8)(value >> 8);
    at[2] = 0;
    at[3] = 0;
}

}  // namespace

BBMgr_Skip_Partition_Table::BBMgr_Skip_Partition_Table(BB_SCHEME_CTOR_ARGS)
    : BadBlockMgr(BB_SCHEME_CTOR_PASS), m_dwDataStartBlk(112), m_dwFreeBlkNum(208) {
    m_dwDevPartitionSt[0] = 0;
    m_dwDevPartitionSt[1] = 64;
    m_dwDevPartitionLen[0] = 0;
    m_dwDevPartitionLen[1] = 3776;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) m_dwGoodBlkCnt[d] = m_dwBadPairBlkCnt[d] = m_dwFreePairCnt[d] = 0;
}

BBMgr_Skip_Partition_Table::~BBMgr_Skip_Partition_Table() {
    ramlog_printf("BBMgr_Skip_Partition_Table: dtor\n");
    m_BlockMap_p.Free();
    m_PageBuf_p.Free();
}

void BBMgr_Skip_Partition_Table::Ecc_13B_BCH(const u8* data, u8* out) {
    BchSerialEncode(kCode13, data, CODED_BYTES, out, CODE_BYTES);
}

void BBMgr_Skip_Partition_Table::Initialize() {
    // The fields reach byte 3291 of the main area and the codes sector 7's
    // spare bytes.
    if (m_mainarea_sz_bytes < MIN_MAIN_BYTES || m_spare_sz_bytes < SECTOR_SPARE * (m_mainarea_sz_bytes / SECTOR))
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile,
                      "Skip in Partitions with Table needs 4096 main bytes and 16 spare bytes per 512.");
    if (!m_PageBuf_p.Alloc(m_flash_api_p, m_page_sz_bytes))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Not Enough Available Memory., NULL == m_PageBuf_p\n");
    m_BlockMap_p.Allocate(m_flash_api_p, m_dev_blocks, kFile);

    m_dwDevPartitionSt[0] = 0;
    m_dwDevPartitionLen[0] = 0;
    m_dwDevPartitionSt[1] = 64;
    m_dwDevPartitionLen[1] = 3776;
    m_dwDataStartBlk = 112;
    m_dwFreeBlkNum = 208;
    m_flash_api_p->FeatureValueGet("SPWT:Table Partition Start Block", &m_dwDevPartitionSt[1]);
    m_flash_api_p->FeatureValueGet("SPWT:Table Partition Block Number", &m_dwDevPartitionLen[1]);
    m_flash_api_p->FeatureValueGet("SPWT:Data Partition Start Block", &m_dwDataStartBlk);
    m_flash_api_p->FeatureValueGet("SPWT:Free Block Numer", &m_dwFreeBlkNum);

    const u32 T = m_dwDevPartitionSt[1];
    // Pairs are counted by their absolute parity and walked from the start.
    if (T % 2 != 0)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "SPWT:Table Partition Start Block must be even.");
    if (m_dwFreeBlkNum > MAX_FREE_BLOCKS || m_dwFreeBlkNum > m_dev_blocks)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "SPWT:Free Block Numer exceeds 512 blocks.");
    if ((u64)T + m_dwDevPartitionLen[1] > m_dev_blocks - m_dwFreeBlkNum)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile,
                      "SPWT:Table Partition runs into the free area or beyond the device.");
    // The last table page lists the map of D + 16k + 14.
    const u32 last_k = TablePageNumber(T + TABLE_BLOCKS - 1, m_pages_per_block - 1);
    const u32 top_k = last_k < TABLE_PAGES ? last_k : TABLE_PAGES - 1;
    if ((u64)m_dwDataStartBlk + 16ull * top_k + 2 * (DATA_ENTRIES - 1) >= m_dev_blocks ||
        FIXED_FIRST + 2 * (FIXED_ENTRIES - 1) >= m_dev_blocks)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile,
                      "SPWT:Data Partition Start Block: the table's entries lie beyond the device.");

    for (u32 i = 0; i < 2; ++i) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "Partition %d nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data Start block = 0x%X\n",
                      (int)i, (unsigned)m_dwDevPartitionSt[i], (unsigned)m_dwDevPartitionLen[i],
                      (unsigned)m_dwFreeBlkNum, (unsigned)m_dwDataStartBlk);
        m_flash_api_p->EvtLogPost(line);
    }
    for (u32 b = m_dwDevPartitionSt[0] + m_dwDevPartitionLen[0]; b < T; ++b)
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    m_flash_api_p->BlockEnableCommit();
    BadBlockMgr::Initialize();
}

u32 BBMgr_Skip_Partition_Table::NumBlocksProgGet() {
    const u32 room = m_dev_blocks - m_dwFreeBlkNum;
    return m_img_blocks < room ? m_img_blocks : room;
}

void BBMgr_Skip_Partition_Table::BlockNumTranslate(u32 logical, u32* physical) {
    m_BlockMap_p.Translate(m_flash_api_p, logical, physical, m_dev_blocks, kFile);
}

u32 BBMgr_Skip_Partition_Table::TablePageNumber(u32 b, u32 p) const {
    const u32 T = m_dwDevPartitionSt[1];
    if (b < T || b >= T + TABLE_BLOCKS) return TABLE_PAGES;
    const u32 k = (b - T) / 2 * m_pages_per_block / 2 + p / 2;
    return k < TABLE_PAGES ? k : TABLE_PAGES;
}

u32 BBMgr_Skip_Partition_Table::MapPair(u32* map, u32 k, u32 j, u32& l, const BadBlkTable* list,
                                        u32 listed) const {
    while (l < listed && list[l].dwBadBlk <= (u64)j + 1) {
        if (list[l].dwBadBlk == j || list[l].dwBadBlk == (u64)j + 1) j += 2;
        ++l;
    }
    if (k < m_dev_blocks) map[k] = j;
    if (k + 1 < m_dev_blocks) map[k + 1] = j + 1;
    return j;
}

void BBMgr_Skip_Partition_Table::FailShortDut(u32 d, u32 partition, u32 end_block) {
    ramlog_printf("endBlock = %d, m_dev_blocks = %d, map = %d\n", (int)end_block, (int)m_dev_blocks,
                  (int)m_BlockMap_p[d][end_block]);
    ramlog_printf("m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = %d\n",
                  (int)(m_dwDevPartitionSt[partition] + m_dwDevPartitionLen[partition]));
    char msg[80];
    std::snprintf(msg, sizeof msg, kShortage, (int)partition, (int)SocketNumChange(d + 1));
    FailDut(d, msg);
}

void BBMgr_Skip_Partition_Table::MapBlocks() {
    const u32 T = m_dwDevPartitionSt[1];
    const u32 free_start = m_dev_blocks - m_dwFreeBlkNum;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        u32* map = m_BlockMap_p[d];
        const BadBlkTable* list = m_bad_blk_table[d];
        const u32 listed = list ? m_bad_blk_cnt[d] : 0;
        for (u32 b = 0; b < m_dev_blocks; ++b) map[b] = PartitionCore::MAP_UNMAPPED;
        m_dwFreePairCnt[d] = 0;
        bool failed = false;
        u32 j = 0, k = 0;
        for (u32 i = 0; i < 2; ++i) {
            const u32 start = m_dwDevPartitionSt[i];
            const u32 end = i == 0 ? T : free_start;
            const u32 limit = i == 0 ? T : m_dev_blocks;
            u32 l = 0;
            j = start;
            for (k = start; k < end; k += 2) j = MapPair(map, k, j, l, list, listed) + 2;
            const u32 len = m_dwDevPartitionLen[i];
            if (len != 0 && map[start + len - 1] >= limit) {
                FailShortDut(d, i, start + len - 1);
                failed = true;
            }
        }
        // The free area: the pairs after partition 1 while they lie on the
        // device, the list walked again from its start.
        const u32 last1 = m_dwDevPartitionLen[1] ? T + m_dwDevPartitionLen[1] - 1 : T;
        if (j < m_dev_blocks && k < m_dev_blocks && (m_dwDevPartitionLen[1] == 0 || map[last1] < m_dev_blocks)) {
            u32 l = 0;
            for (; k < m_dev_blocks; k += 2) {
                const u32 at = MapPair(map, k, j, l, list, listed);
                if (at >= m_dev_blocks) break;
                ++m_dwFreePairCnt[d];
                j = at + 2;
            }
        }
        // Blocks of partition 1 after its last one are programmed too: they
        // must lie on the device.
        const u32 prog = NumBlocksProgGet();
        if (!failed && prog > T && map[prog - 1] >= m_dev_blocks) FailShortDut(d, 1, prog - 1);

        // The bad pairs at or above the partition-1 start.
        m_dwBadPairBlkCnt[d] = 0;
        for (u32 i = 0; i < listed; ++i) {
            const u32 bad = list[i].dwBadBlk;
            if (bad < T) continue;
            m_dwBadPairBlkCnt[d] += 2;
            if (bad % 2 == 0 && i + 1 < listed && list[i + 1].dwBadBlk == bad + 1) ++i;
        }
        m_dwGoodBlkCnt[d] = m_dev_blocks - T - m_dwBadPairBlkCnt[d];
    }
}

bool BBMgr_Skip_Partition_Table::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    MapBlocks();
    return false;
}

void BBMgr_Skip_Partition_Table::SealSector(u8* page, u32 s) const {
    u8 msg[CODED_BYTES];
    u8* spare = page + m_mainarea_sz_bytes + SECTOR_SPARE * s;
    std::memcpy(msg, page + SECTOR * s, SECTOR);
    std::memcpy(msg + SECTOR, spare, 3);
    Ecc_13B_BCH(msg, spare + CODE_OFFSET);
}

void BBMgr_Skip_Partition_Table::PatchTablePage(u32 d, u8* page, u32 b, u32 p, u32 k) {
    const u32* map = m_BlockMap_p[d];
    const u32 data = m_dwDataStartBlk + 16 * k;
    const u32 sectors = m_mainarea_sz_bytes / SECTOR;
    if (p % 2 != 0) {
        for (u32 m = 0; m < DATA_ENTRIES; ++m) UpdateInfo(page + ODD_DATA_MAP + 4 * m, map[data + 2 * m]);
        SealSector(page, 0);
        return;
    }
    for (u32 m = 0; m < FIXED_ENTRIES; ++m) UpdateInfo(page + FIXED_MAP + 4 * m, map[FIXED_FIRST + 2 * m]);
    for (u32 m = 0; m < DATA_ENTRIES; ++m) UpdateInfo(page + DATA_MAP + 4 * m, map[data + 2 * m]);
    UpdateInfo(page + PAIR_MAP, map[b & ~1u]);
    const bool free_list = k == FREE_LIST_PAGE && b >= m_dwDevPartitionSt[1] + 6;
    if (free_list) {
        UpdateInfo(page + FREE_COUNT, m_dwFreePairCnt[d]);
        const u32 first = m_dev_blocks - m_dwFreeBlkNum;
        for (u32 m = 0; m < m_dwFreePairCnt[d]; ++m) UpdateInfo(page + FREE_MAP + 4 * m, map[first + 2 * m]);
    }
    UpdateInfo(page + GOOD_COUNT, m_dwGoodBlkCnt[d]);
    UpdateInfo(page + BAD_PAIR_COUNT, m_dwBadPairBlkCnt[d]);
    if (free_list) {
        for (u32 s = 0; s < sectors; ++s) SealSector(page, s);
    } else {
        for (u32 s : {0u, 2u, 3u, 6u})
            if (s < sectors) SealSector(page, s);
    }
}

void BBMgr_Skip_Partition_Table::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                             ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    const u32 k = TablePageNumber(block, page);
    if (k < TABLE_PAGES && mode == DATA_MODE_COMMON && data[0]) {
        const u8* image = data[0];
        mode = DATA_MODE_PER_DUT;
        for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
            if (m_BlockMap_p.Unmapped(d, block, m_dev_blocks)) {
                data[d] = nullptr;
                continue;
            }
            u8* buf = m_PageBuf_p[d];
            std::memcpy(buf, image, m_page_sz_bytes);
            PatchTablePage(d, buf, block, page, k);
            data[d] = buf;
        }
        return;
    }
    PartitionCore::DropUnmappedDuts(m_BlockMap_p, block, m_dev_blocks, mode, data);
}
