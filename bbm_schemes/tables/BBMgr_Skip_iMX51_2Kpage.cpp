#include "bbm_schemes/tables/BBMgr_Skip_iMX51_2Kpage.h"

#include <cstdio>
#include <cstring>

#include "bbm_schemes/tables/ImxBootStructure.h"
#include "bbm_schemes/tables/TwoBitBbt.h"
#include "ecc/BchSerial.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(197, "Skip_iMX51_2Kpage", "..\\BBMgr_Skip_iMX51_2Kpage", BBMgr_Skip_iMX51_2Kpage)

namespace {

// The sector's bytes in pairs, the odd byte first, each from bit 7 down and
// inverted; the remainder inverted after twelve 1 bits, packed as the
// controller's two words.
const BchSerialCode kCode8 = {kBch13T4Generator, true, 0, false, true, "111111111111", true, true};

const char* const kNoMemory = "No Enough memory allocated\n";

const char* SmpName(PartitionCore::PART_FIELD_E field, u32 index, void*) {
    return PartitionCore::SmpOptionName(field, index + 1);
}

// The options are byte addresses in the image's main-area bytes: whole
// blocks of ctx's block bytes, the end rounded down, the length up. An end
// address of 0xFFFFFFFF, or one short of the first whole block, gives the
// end block 0xFFFFFFFF: a partition without an end.
void BytesToBlocks(const PartitionCore::PartitionArrays& p, u32 j, void* ctx) {
    BBMgr_Skip_iMX51_2Kpage& s = *static_cast<BBMgr_Skip_iMX51_2Kpage*>(ctx);
    const u64 B = (u64)s.m_pages_per_block * s.m_MainBytes;
    if (B == 0) BadBlockMgr::BBErrorReport(s.m_flash_api_p, ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    const u32 endBytes = p.end[j] + 1;  // 0 for the end address 0xFFFFFFFF
    const u64 end = endBytes / B;       // blocks up to the end address
    p.start[j] = (u32)(p.start[j] / B);
    p.end[j] = end == 0 ? PartitionCore::PART_UNUSED : (u32)(end - 1);
    p.len[j] = (u32)(((u64)p.len[j] + B - 1) / B);
    p.size[j] = p.end[j] - p.start[j] + 1;
    if (p.end[j] != PartitionCore::PART_UNUSED && p.end[j] >= s.m_dev_blocks)
        BadBlockMgr::BBErrorReport(s.m_flash_api_p, ERR_ALGO_FAIL, __LINE__, kFile,
                                   "Partition End Address exceeds device size.");
}

}  // namespace

BBMgr_Skip_iMX51_2Kpage::BBMgr_Skip_iMX51_2Kpage(BB_SCHEME_CTOR_ARGS)
    : SmpMapScheme(BB_SCHEME_CTOR_PASS, kFile, nullptr),
      m_MainBytes(m_dev_word_size * m_page_size),
      m_SpareBytes(m_dev_word_size * m_spare_sz_words),
      m_PageBytes(m_MainBytes + m_SpareBytes),
      m_BlockBytes(m_pages_per_block * m_PageBytes) {
    u32 v = 0;
    m_bb_mark_offset = m_flash_api_p->FeatureValueGet("Bad Block Marker Offset", &v) ? v : 0;
}

BBMgr_Skip_iMX51_2Kpage::~BBMgr_Skip_iMX51_2Kpage() {
    ramlog_printf("BBMgr_Skip_iMX51_2Kpage: dtor\n");
    m_PageBuf.Free();
    m_TableArea.Free();
}

void BBMgr_Skip_iMX51_2Kpage::ECC_Skip_iMX51_8BYTE(const u8* data, u8* out) {
    BchSerialEncode(kCode8, data, CODED_BYTES, out, PARITY_BYTES);
}

void BBMgr_Skip_iMX51_2Kpage::ParseBlockNum(u32 block, u32* byte, u8* mask) {
    *byte = block / 4;
    *mask = TwoBitBbt::m_saBBMark[block % 4];
}

void BBMgr_Skip_iMX51_2Kpage::Initialize() {
    using namespace PartitionCore;
    BadBlockMgr::Initialize();
    m_part_cnt = ReadSmpPartitionCount(*this, NUM_PARTITIONS, kFile);
    const PartitionArrays parts = Partitions();
    ReadPartitionOptions(*this, parts, SmpName, nullptr, 0, kFile, BytesToBlocks, this);
    // The table slots are whole 2112-byte pages.
    if (m_MainBytes != MAIN_BYTES || m_SpareBytes != SPARE_BYTES) {
        ramlog_printf("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n");
        BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    }
    if (m_dev_blocks > MAX_BLOCKS)
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile,
                      "Skip_iMX51_2Kpage tables cover at most 2048 blocks.");
    // The selection below walks the partitions in order.
    CheckPartitionLayout(m_flash_api_p, parts, m_dev_blocks, kFile);
    // Data on logical blocks from device blocks - limit on would have no
    // place: the skip reserve and the table blocks lie there.
    for (u32 j = 0; j < parts.count; ++j)
        if (parts.len[j] != 0 && (u64)parts.start[j] + parts.len[j] > (u64)m_dev_blocks - m_blk_bad_max)
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile,
                          "Partition data reach the bad-block reserve at the device end.");
    m_block_map.Allocate(m_flash_api_p, m_dev_blocks, kFile);

    // Each partition's data programmed, its reserve not; after the last
    // partition only the two table blocks. A partition without an end is
    // the last one (the layout check holds every later one overlapping):
    // its reserve runs to the table blocks.
    u32 tail = 0;
    for (u32 j = 0; j < parts.count; ++j) {
        const u32 dataEnd = parts.start[j] + parts.len[j];
        for (u32 b = parts.start[j]; b < dataEnd; ++b) m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 1);
        if (parts.end[j] == PART_UNUSED) {
            tail = dataEnd;
            break;
        }
        for (u32 b = dataEnd; b <= parts.end[j]; ++b) m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
        tail = parts.end[j] + 1;
    }
    // The table blocks are programmed even where the last partition's
    // reserve reaches them.
    if (tail > m_dev_blocks - TABLE_BLOCKS) tail = m_dev_blocks - TABLE_BLOCKS;
    for (u32 b = tail; b < m_dev_blocks; ++b)
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, b >= m_dev_blocks - TABLE_BLOCKS ? 1 : 0);
    m_flash_api_p->BlockEnableCommit();

    if (!m_TableArea && !m_TableArea.Take(m_flash_api_p, TABLE_AREA_BYTES))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
    std::memset(m_TableArea.bytes(), 0xFF, TABLE_AREA_BYTES);
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) BuildTables(d, false);
    if (!m_PageBuf.Alloc(m_flash_api_p, m_PageBytes)) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
}

void BBMgr_Skip_iMX51_2Kpage::BuildTables(u32 d, bool listed_bad) {
    const u32 listed = listed_bad && m_bad_blk_table[d] ? m_bad_blk_cnt[d] : 0;
    for (const bool main : {false, true}) {
        u8* page = TablePage(d, main);
        std::memset(page, 0xFF, TABLE_BYTES);
        TwoBitBbt::WriteSignature(page + SIG_OFFSET, !main);
        for (u32 i = listed; i-- > 0;) {
            u32 byte = 0;
            u8 mask = 0xFF;
            ParseBlockNum(m_bad_blk_table[d][i].dwBadBlk, &byte, &mask);
            if (byte < TABLE_BYTES) page[byte] &= mask;
        }
        ECC_Skip_iMX51_8BYTE(page, page + CODED_BYTES);
    }
}

void BBMgr_Skip_iMX51_2Kpage::MapBlocks() {
    ImxBoot::MapSkipAndEnd(*this, m_block_map, TABLE_BLOCKS, kFile);
    const PartitionCore::PartitionArrays parts = Partitions();
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        BuildTables(d, true);
        // The highest data block must stay below the table blocks.
        const u32 table = m_block_map[d][m_dev_blocks - TABLE_BLOCKS];
        for (u32 j = parts.count; j-- > 0;) {
            if (parts.len[j] == 0) continue;
            const u32 top = m_block_map[d][parts.start[j] + parts.len[j] - 1];
            if (top >= table) {
                char msg[80];
                std::snprintf(msg, sizeof msg, "Not enough blocks for the tables on DUT%d \n",
                              (int)SocketNumChange(d + 1));
                FailDut(d, msg);
            }
            break;
        }
    }
}

void BBMgr_Skip_iMX51_2Kpage::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                          ImagePageInfo& info) {
    SmpMapScheme::PageDataGet(block, page, mode, data, info);
    if (page != 0 || block + TABLE_BLOCKS < m_dev_blocks || block >= m_dev_blocks) return;
    const bool main = block == m_dev_blocks - 1;
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d)
        data[d] = m_block_map.Unmapped(d, block, m_dev_blocks) ? nullptr : TablePage(d, main);
}
