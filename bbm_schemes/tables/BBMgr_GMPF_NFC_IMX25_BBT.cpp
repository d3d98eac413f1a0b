#include "bbm_schemes/tables/BBMgr_GMPF_NFC_IMX25_BBT.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "bbm/BadBlockList.h"
#include "host_link/LM_Phapi.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(252, "Generic MPF NFC IMX25 BBT", "..\\BBMgr_GMPF_NFC_IMX25_BBT",
                       BBMgr_GMPF_NFC_IMX25_BBT)

namespace {
const BBMgr_MPF_Core::Texts kTexts = {
    "Partition length exceeds part size.",
    "Not enough blocks in part %d on DUT%d \n",
    "assert failed: endPart < m_dev_blocks",
    "Too many bad (%d) blocks in part %d on DUT%d",
    "Mapped socket: %d  BB/PP-table %d blocks to: %d \n",
    "PreProgram (BB-table) Block # %d \n",
    "",
    "GMPF_NFC_BBT_ECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x\n",
};
}  // namespace

BBMgr_GMPF_NFC_IMX25_BBT::BBMgr_GMPF_NFC_IMX25_BBT(BB_SCHEME_CTOR_ARGS)
    : BBMgr_MPF_Core(BB_SCHEME_CTOR_PASS, &kTexts, kFile) {
    // The table partition is always there; the diagnostics go to the debug
    // channel, so no event-log line depends on a debug level.
    m_TablePart = true;
    m_DbgLevel = 0;
}

BBMgr_GMPF_NFC_IMX25_BBT::~BBMgr_GMPF_NFC_IMX25_BBT() {
    ramlog_printf("BBMgr_GMPF_NFC_IMX25_BBT: dtor\n");
}

void BBMgr_GMPF_NFC_IMX25_BBT::Initialize() {
    BadBlockMgr::Initialize();
    m_TablePart = true;
    MpfAllocBuffers();
    // With no partition used there is no table partition: refused here.
    MpfReadPartitions();
    const u32 table = m_NumParts - 1;
    // The tables go to the device's top good blocks, where the next power-up
    // reads them: a table partition ending lower would have its own top
    // blocks selected, programmed as plain image blocks, while the tables
    // were never written.
    if (m_PartEnd[table] + 1 != m_dev_blocks) {
        std::snprintf(m_Msg, sizeof m_Msg,
                      "QMP Partition %u End %u: the BB-table partition must end at the device's last block %u.",
                      (unsigned)(table + 1), (unsigned)m_PartEnd[table], (unsigned)(m_dev_blocks - 1));
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File, m_Msg);
    }

    // The data partitions from their start, then the four table blocks at
    // the top of the table partition whatever its Length (never below its
    // Start).
    PartitionCore::DeselectAll(m_flash_api_p, m_dev_blocks);
    const PartitionCore::PartitionArrays parts = Parts();
    for (u32 p = 0; p < table; ++p)
        if (IsPartitionUsed(p)) PartitionCore::SelectPartitionData(m_flash_api_p, parts, p);
    for (u32 l = 0; l < kTableBlocks && m_PartEnd[table] >= m_PartStart[table] + l; ++l)
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, m_PartEnd[table] - l, 1);
    m_flash_api_p->BlockEnableCommit();

    MpfAllocMaps();
    // The default mark position and the byte "Bad Block Marker Offset"
    // (the word holding it on a 16-bit bus), inside the spare area.
    if (!m_pSpecialBBmark)
        PartitionCore::BuildMarkPositionArray(m_flash_api_p, m_pSpecialBBmark, m_dev_word_size,
                                              m_page_size, m_spare_sz_words, false, m_File,
                                              "Bad Block Marker Offset");
}

void BBMgr_GMPF_NFC_IMX25_BBT::FailTablePartition(int dut, u32 p) {
    Post(m_Texts->tooManyBad, (int)m_PartBadCnt[dut][p], (int)p, (int)SocketNumChange(dut + 1));
    FailDut((u32)dut, nullptr, 0x4444, m_PartBadCnt[dut][p]);
}

void BBMgr_GMPF_NFC_IMX25_BBT::MapTablePartition(int dut, u32 p) {
    const u32 D = m_dev_blocks;
    const u32 start = m_PartStart[p];
    if (D - 1 < start) {
        FailTablePartition(dut, p);
        return;
    }
    const BadBlkTable* list = m_bad_blk_table[dut];
    const u32 listed = ListedCount(dut);
    bool failed = false;
    for (u32 i = 0; i < kTableBlocks && i < D; ++i) {
        const u32 L = D - 1 - i;
        // The (i+1)-th good block counted down from the device's end; one
        // below the partition's Start would take another partition's block.
        const s64 t = BadBlockList::SkipDownTarget(list, listed, D, i + 1);
        if (t < (s64)start) {
            if (!failed) FailTablePartition(dut, p);
            return;
        }
        const u32 T = (u32)t;
        m_BlockMap[dut][L] = T;
        if (L != T)
            ramlog_printf(m_Texts->mapped, (int)SocketNumChange(dut + 1), (int)L, (int)T);
        if (L - T > kTableBlocks && !failed) {
            FailTablePartition(dut, p);
            failed = true;
        }
    }
}

int BBMgr_GMPF_NFC_IMX25_BBT::GetPreProgBlock(u32 index, u32* physical) {
    (void)index;
    BlockNumTranslate(m_dev_blocks - 1, physical);
    ramlog_printf(m_Texts->preProgram, (int)(m_dev_blocks - 1));
    return (int)(m_dev_blocks - 1);
}

void BBMgr_GMPF_NFC_IMX25_BBT::BuildTablePage(int dut, u32 block) {
    const u32 D = m_dev_blocks;
    u8* buf = m_PageBuf[dut];
    u8 code[TwoBitBbt::kCodeBytes];
    // Signature, version and the template parity of the empty sector, which
    // the encoder must reproduce.
    TwoBitBbt::PageInitRs9(*this, m_File, buf, m_page_sz_bytes, block + 2 == D, code);
    ramlog_printf("ECC : %2X %2X %2X %2X %2X %2X %2X %2X %2X \n", code[0], code[1], code[2],
                  code[3], code[4], code[5], code[6], code[7], code[8]);
    const BadBlkTable* list = m_bad_blk_table[dut];
    for (u32 i = 0, n = list ? ListedCount(dut) : 0; i < n; ++i) {
        const u32 b = list[i].dwBadBlk;
        u32 off = 0;
        u8 val = 0;
        if (b >= D || !TwoBitBbt::PageAddBad(buf, m_page_sz_bytes, b, &off, &val)) continue;
        ramlog_printf("skt: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x\n",
                      (unsigned)SocketNumChange(dut + 1), (unsigned)(D - block), (int)b,
                      (unsigned)off, (unsigned)val, (unsigned)(b % 4));
    }
    if (m_dev_word_size == 2) SwapEndianBuff(buf, m_page_sz_bytes);
    TwoBitBbt::PageSealRs9Sector(buf, m_page_sz_bytes, 0);
    // Blocks from 2048 on have their entries in sector 1.
    if (D > TwoBitBbt::kSector0Blocks) TwoBitBbt::PageSealRs9Sector(buf, m_page_sz_bytes, 1);
}

void BBMgr_GMPF_NFC_IMX25_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                           ImagePageInfo& info) {
    const u32 D = m_dev_blocks;
    mode = DATA_MODE_COMMON;
    if (D < 2 || block + 2 < D || block >= D) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        mode = DATA_MODE_COMMON;
        return;
    }
    // The table blocks need no image data.
    if (page != 0) {
        // The other pages of the table blocks are programmed erased.
        for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
            m_PageBuf.Fill((u32)k, 0xFF);
            data[k] = m_PageBuf[k];
        }
        return;
    }
    ramlog_printf("PageDataGet Blk:%d P:%d S:%d\n", (int)block, (int)page, (int)m_page_sz_bytes);
    mode = DATA_MODE_PER_DUT;
    const u16 active = ActiveDUTMaskGet();
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
        m_PageBuf.Fill((u32)k, 0xFF);
        if (active & (1u << k)) BuildTablePage(k, block);
        data[k] = m_PageBuf[k];
    }
    ramlog_printf("Added BB-TABLE in image.bin %d %d %x %x\n", (int)block, (int)page, data[0][512],
                  data[0][513]);
}

void BBMgr_GMPF_NFC_IMX25_BBT::OnTablePageRead(int dut, int index) {
    const u8* buf = m_PageBuf[dut];
    ramlog_printf(m_Texts->hello, dut, (unsigned)(m_dev_blocks - 4 + (u32)index), index,
                  (unsigned)m_page_size, (unsigned)ActiveDUTMaskGet(), (unsigned)dut, buf[512],
                  buf[513]);
}

void BBMgr_GMPF_NFC_IMX25_BBT::OnTableFound(int dut, u32 block, int index) {
    ramlog_printf("BB-Signature found in device: %d  block: %d  index: %d\n",
                  (int)SocketNumChange(dut + 1), (int)block, index);
}

void BBMgr_GMPF_NFC_IMX25_BBT::OnTableBlockMarkedBad(int dut, u32 block, int index) {
    // The block that holds the table is kept for erase and program.
    m_flash_api_p->BlockEnableSet(BLK_LIST_ERASE, block, 1);
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, block, 1);
    m_flash_api_p->BlockEnableCommit();
    ramlog_printf("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.\n",
                  (int)SocketNumChange(dut + 1), (int)block, index);
}
