#include "bbm_schemes/tables/BBMgr_Skip_MPF_BTSS.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm_schemes/common/WorkSpaceImage.h"
#include "ecc/BCH.h"
#include "ecc/CRC16.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(237, "Skip MPF BTSS", "..\\BBMgr_Skip_MPF_BTSS", BBMgr_MPF_BTTS)

using namespace PartitionCore;

BBMgr_MPF_BTTS::BBMgr_MPF_BTTS(BB_SCHEME_CTOR_ARGS)
    : QmpMapScheme(BB_SCHEME_CTOR_PASS, kFile, "Not enough blocks in partition %d on DUT%d \n"),
      m_MainBytes(m_mainarea_sz_bytes),
      m_SpareBytes(m_spare_sz_bytes),
      m_PageBytes(m_mainarea_sz_bytes + m_spare_sz_bytes),
      m_BlockBytes((m_mainarea_sz_bytes + m_spare_sz_bytes) * m_pages_per_block),
      m_WorkSpaceSize(0),
      m_WorkSpace_p(nullptr) {
    for (u32& a : m_PartAttr) a = 0;
}

BBMgr_MPF_BTTS::~BBMgr_MPF_BTTS() { ramlog_printf("BBMgr_MPF_BTTS: dtor\n"); }

u16 BBMgr_MPF_BTTS::CalcCRC(const u8* data, u32 len) {
    const u16 reg = Crc16MsbUpdate(kCrcStart, data, len);
    return (u16)(reg >> 8 | reg << 8);
}

void BBMgr_MPF_BTTS::Initialize() {
    BadBlockMgr::Initialize();
    char text[160];
    // The table and status pages have a fixed layout: CRC at 2020, four
    // code sectors, four pages of block 0; the entries are 16 bits.
    if (m_MainBytes != kMainBytes || m_SpareBytes != kSpareBytes || m_pages_per_block < 4 || m_dev_blocks > 0x10000) {
        std::snprintf(text, sizeof text,
                      "Pages of %u + %u bytes, %u per block, %u blocks: the table pages need 2048 + 64 bytes, "
                      "4 pages and at most 65536 blocks.",
                      (unsigned)m_MainBytes, (unsigned)m_SpareBytes, (unsigned)m_pages_per_block,
                      (unsigned)m_dev_blocks);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, text);
    }
    if (m_blk_bad_max > kMaxEntries) {
        std::snprintf(text, sizeof text, "BB: max allowed %u: the table page holds at most %u bad blocks.",
                      (unsigned)m_blk_bad_max, (unsigned)kMaxEntries);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, text);
    }

    TablePartitionCheck check{this, kFile, kLengthExceedsSize, true};
    ReadQmpOptions(&CheckTablePartition, &check, m_PartAttr);
    const PartitionArrays parts = Partitions();

    // Block 0 carries the table pages whatever the partitions say.
    DeselectAll(m_flash_api_p, m_dev_blocks);
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, 0, 1);
    for (u32 j = 0; j < NUM_PARTITIONS; ++j) {
        if (!IsPartitionUsed(j)) continue;
        CheckPartitionStartLength(m_flash_api_p, parts, j, m_dev_blocks, kFile);
        SelectPartitionData(m_flash_api_p, parts, j);
    }
    m_flash_api_p->BlockEnableCommit();

    m_WorkSpace_p = WorkSpaceImage::Get(m_flash_api_p, kWorkSpaceBytes, kFile, &m_WorkSpaceSize);
    m_block_map.Allocate(m_flash_api_p, m_dev_blocks, kFile, PerDutBlockMap::FILL_UNMAPPED,
                         "Malloc is not successful.");
}

bool BBMgr_MPF_BTTS::BadBlocksReadNotify() {
    const bool stop = QmpMapScheme::BadBlocksReadNotify();
    // Logical block 0 holds the table pages: where no used partition
    // covers it, it stays at physical block 0.
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d)
        if (m_block_map[d][0] == MAP_UNMAPPED) m_block_map[d][0] = 0;
    BuildWorkSpace();
    return stop;
}

void BBMgr_MPF_BTTS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
    QmpMapScheme::PageDataGet(block, page, mode, data, info);
    if (block != 0 || page > 3 || !m_WorkSpace_p) return;
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_WorkSpace_p + (2 * d + (page == 3 ? 1 : 0)) * kPageBytes;
}

void BBMgr_MPF_BTTS::BuildWorkSpace() {
    std::memset(m_WorkSpace_p, 0xFF, m_WorkSpaceSize);
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        BuildTablePage(d, m_WorkSpace_p + 2 * d * kPageBytes);
        BuildStatusPage(d, m_WorkSpace_p + (2 * d + 1) * kPageBytes);
    }
}

void BBMgr_MPF_BTTS::BuildTablePage(u32 d, u8* page) {
    // The list is cut at "BB: max allowed", which Initialize kept within
    // the page.
    const u32 n = std::min(m_bad_blk_cnt[d], (u32)kMaxEntries);
    u16 blocks[kMaxEntries];
    for (u32 i = 0; i < n; ++i) blocks[i] = (u16)m_bad_blk_table[d][i].dwBadBlk;
    std::sort(blocks, blocks + n);
    static const u8 kMagic[4] = {0xBA, 0xDD, 0xB1, 0x0C};
    std::memcpy(page, kMagic, 4);
    PutBE16(page + 4, (u16)n);
    for (u32 i = 0; i < n; ++i) PutBE16(page + 6 + 2 * i, blocks[i]);
    PutBE16(page + 6 + 2 * n, CalcCRC(page, 6 + 2 * n));
    WriteParity(page);
}

void BBMgr_MPF_BTTS::BuildStatusPage(u32 d, u8* page) {
    const u32 n = std::min(m_bad_blk_cnt[d], (u32)kMaxEntries);
    static const u8 kHead[4] = {'S', 'T', 'A', 'T'};
    std::memcpy(page, kHead, 4);
    PutBE16(page + 4, (u16)n);
    PutBE16(page + 6, 1);
    PutBE16(page + 8, 1);
    std::memset(page + 10, 0x00, 6);
    std::memset(page + 1266, 0x00, 4);
    PutBE16(page + kStatusCrcAt, CalcCRC(page, kStatusCrcAt));
    WriteParity(page);
}

void BBMgr_MPF_BTTS::WriteParity(u8* page) {
    codeparams cp;
    decparams dp;
    initialize_BCH(&cp, &dp);
    for (u32 i = 0; i < kMainBytes / kSectorBytes; ++i)
        bch_compute_checks(&cp, page + kSectorBytes * i, page + kMainBytes + kParityAt + kParityStride * i);
}
