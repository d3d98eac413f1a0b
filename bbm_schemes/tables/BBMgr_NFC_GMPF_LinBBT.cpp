/*
 * Gives each image block a physical block inside its own partition and puts a per-socket bad-block
 * table into page 0 of the blocks from m_TableBlock up. Initialize reads the partitions, fixes
 * m_TableBlock and allocates the map and the table pages, so it comes first. After detection
 * BadBlocksReadNotify fills those pages and the maps, which PageDataGet and BlockNumTranslate then
 * hand out. An m_TableBlock equal to the device's block count means that no table is built.
 */
#include "bbm_schemes/tables/BBMgr_NFC_GMPF_LinBBT.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "bbm_schemes/tables/TwoBitBbt.h"
#include "host_link/LM_Phapi.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(160, "Multi-Partition w NFC an BBT", "..\\BBMgr_NFC_GMPF_LinBBT",
                       BBMgr_NFC_GMPF_LinBBT)

using namespace PartitionCore;

namespace {
// An end at or beyond the device names a block that does not exist.
void CheckEnd(const PartitionArrays& p, u32 j, void* ctx) {
    BadBlockMgr* mgr = static_cast<BadBlockMgr*>(ctx);
    // Ends are inclusive: on a device of 2048 blocks 2047 is the last valid end and 2048 is
    // refused. PART_UNUSED has to be tested first, as it marks an empty slot and is no address.
    if (p.end[j] != PART_UNUSED && p.end[j] >= mgr->m_dev_blocks)
        mgr->BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Partition End Address exceeds device size.");
}
}  // namespace

BBMgr_NFC_GMPF_LinBBT::BBMgr_NFC_GMPF_LinBBT(BB_SCHEME_CTOR_ARGS)
    : QmpMapScheme(BB_SCHEME_CTOR_PASS, kFile, "Not enough blocks in partition %d on DUT%d \n"),
      m_TableBlock(dev_blocks) {}

BBMgr_NFC_GMPF_LinBBT::~BBMgr_NFC_GMPF_LinBBT() {
    ramlog_printf("BBMgr_NFC_GMPF_LinBBT: dtor\n");
}

void BBMgr_NFC_GMPF_LinBBT::Initialize() {
    BadBlockMgr::Initialize();
    const u32 D = m_dev_blocks;
    // The option names count partitions from 1, the arrays from 0.
    for (u32 j = 0; j < NUM_PARTITIONS; ++j) {
        m_part_start_name[j] = QmpOptionName(PART_FIELD_START, j + 1);
        m_part_end_name[j] = QmpOptionName(PART_FIELD_END, j + 1);
        m_part_len_name[j] = QmpOptionName(PART_FIELD_LENGTH, j + 1);
    }
    ReadQmpPartitions(*this, Partitions(), kFile, &CheckEnd, this);

    const PartitionArrays parts = Partitions();
    // Everything is deselected first, so a block outside the used partitions stays out of the
    // program list.
    DeselectAll(m_flash_api_p, D);
    m_TableBlock = D;
    for (u32 j = 0; j < NUM_PARTITIONS; ++j) {
        if (!IsPartitionUsed(j)) continue;
        CheckPartitionStartLength(m_flash_api_p, parts, j, D, kFile);
        SelectPartitionData(m_flash_api_p, parts, j);
        // Each used partition overwrites the value, so the loop leaves the start of the used one
        // with the highest index: starts 0, 100 and 900 give 900.
        m_TableBlock = m_part_start[j];
    }
    // A single partition (or a last one that starts where the first does)
    // leaves no room for a table partition.
    if (IsPartitionUsed(0) && m_TableBlock == m_part_start[0]) m_TableBlock = D;
    // At two bits per block, 2048 blocks fill exactly the 512 data bytes of one sector. Without a
    // table partition the device may be larger.
    if (m_TableBlock < D && (D > kTableBlocks || m_page_sz_bytes < TwoBitBbt::kSectorBytes))
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile,
                      "The BB-table of this device does not fit in the first sector of the page.");

    m_block_map.Allocate(m_flash_api_p, D, kFile, PerDutBlockMap::FILL_UNMAPPED,
                         "No Enough memory allocated\n");
    // The sizes are in bus words, so the word size turns them into bytes: 2 * (1024 + 32) = 2112
    // on a 16-bit part.
    if (!m_TablePage.Alloc(m_flash_api_p, m_dev_word_size * (m_page_size + m_spare_sz_words)))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "No Enough memory allocated\n");
    // Built only once; a repeated Initialize keeps the array. Its length must exceed the highest
    // index set below, 5 or 53.
    if (!m_bb_mark_array) {
        // Spare units 0 and 53 (low byte) on an 8-bit bus, 0 and 5 (word)
        // on a 16-bit bus.
        if (m_dev_word_size != 1 && m_dev_word_size != 2)
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
        const bool wide = m_dev_word_size == 2;
        m_bb_mark_array.Hold(m_flash_api_p, NewMarkArray(m_flash_api_p, wide ? 7 : 55, kFile));
        const u16 code = wide ? 1 : 3;
        m_bb_mark_array[0] = code;
        m_bb_mark_array[wide ? 5 : 53] = code;
    }
}

void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(u32 logical, u32* physical) {
    BlockNumTranslate(logical, physical, 0);
}

void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(u32 logical, u32* physical, u32 start) {
    (void)start;
    if (logical >= m_dev_blocks || !m_block_map.Allocated())
        BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        // One socket without a valid entry makes the whole call report an error, even if the
        // others are mapped.
        physical[d] = m_block_map[d][logical];
        if (physical[d] >= m_dev_blocks) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    }
}

void BBMgr_NFC_GMPF_LinBBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                        ImagePageInfo& info) {
    if (block >= NumBlocksProgGet() || page >= m_pages_per_block)
        BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    // The base call fills data and info for an ordinary page; only page 0 of a table block then
    // has its pointers replaced by the sockets' own buffers.
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_COMMON;
    if (block < m_TableBlock || page != 0) return;
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_TablePage[d];
}

void BBMgr_NFC_GMPF_LinBBT::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) {
    BadBlockMgr::PageDataGetRead(block, page, data, info);
}

void BBMgr_NFC_GMPF_LinBBT::BuildTable(int dut) {
    u8* buf = m_TablePage[dut];
    const u32 bytes = m_TablePage.Bytes();
    u8 parity[TwoBitBbt::kCodeBytes];
    TwoBitBbt::PageInitRs9(*this, kFile, buf, bytes, false, parity);
    // A missing list gives n = 0, so the table then marks no block bad. Blocks past the device or
    // past the table's 2048 entries are passed over.
    const BadBlkTable* list = m_bad_blk_table[dut];
    for (u32 i = 0, n = list ? std::min(m_bad_blk_cnt[dut], m_blk_bad_max + 1) : 0; i < n; ++i)
        if (list[i].dwBadBlk < std::min(m_dev_blocks, (u32)kTableBlocks))
            TwoBitBbt::SetBad(buf, list[i].dwBadBlk);
    // A 16-bit part swaps only the signature's words.
    if (m_dev_word_size == 2) SwapEndianBuff(buf + TwoBitBbt::kSigOffset, 6);
    // Sealing comes last because the parity has to match the final bytes, with the bad marks and
    // the swapped signature in place.
    TwoBitBbt::PageSealRs9Sector(buf, bytes, 0);
}

bool BBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool stop = false;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        // A count equal to the limit still passes. A socket over it gets no table, and a stop
        // request from FailDut is only remembered, so the remaining sockets are still handled.
        if (m_bad_blk_cnt[d] > m_blk_bad_max) {
            char msg[100];
            snprintf(msg, sizeof msg, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                     (int)m_bad_blk_cnt[d], (int)SocketNumChange(d + 1), (int)m_blk_bad_max);
            if (FailDut((u32)d, msg)) stop = true;
            continue;
        }
        if (m_TableBlock < m_dev_blocks) BuildTable(d);
    }
    // Runs once after the loop for the sockets together, even when stop is already set.
    MapBlocks();
    return stop;
}
