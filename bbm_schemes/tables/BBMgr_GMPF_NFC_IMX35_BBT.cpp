#include "bbm_schemes/tables/BBMgr_GMPF_NFC_IMX35_BBT.h"

#include <cstdio>

#include "ImagePageInfo.h"
#include "bbm_schemes/tables/TwoBitBbt.h"
#include "ecc/ReedSolomon.h"
#include "host_link/LM_Phapi.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(220, "Generic MPF NFC BBT ECC", "..\\BBMgr_GMPF_NFC_IMX35_BBT",
                       BBMgr_GMPF_NFC_IMX35_BBT)

namespace {
const BBMgr_MPF_Core::Texts kTexts = {
    "Partition length exceeds partition size.",
    "Not enough blocks in partition %d on DUT%d \n",
    "assert failed: endPart<m_dev_blocks",
    "Too many bad (%d) blocks in partition %d on DUT%d",
    "Mapped socket: %d  BB/PP-table blocks to: %d ",
    "PreProgram (BB-table) Block # %d ",
    "GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X",
    "GMPF_NFC_BBT_ECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x",
};

void PostCode(FlashProgAPI* host, const char* fmt, const u8* c) {
    char msg[120];
    snprintf(msg, sizeof msg, fmt, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
    host->EvtLogPost(msg);
}
}  // namespace

BBMgr_GMPF_NFC_IMX35_BBT::BBMgr_GMPF_NFC_IMX35_BBT(BB_SCHEME_CTOR_ARGS)
    : BBMgr_MPF_Core(BB_SCHEME_CTOR_PASS, &kTexts, kFile) {
    m_MapNotUsed = true;
}

BBMgr_GMPF_NFC_IMX35_BBT::~BBMgr_GMPF_NFC_IMX35_BBT() {
    ramlog_printf("BBMgr_GMPF_NFC_IMX35_BBT: dtor\n");
}

void BBMgr_GMPF_NFC_IMX35_BBT::Initialize() {
    MpfInitializeWithOptions("BBMgr_GMPF_NFC_BBT_ECC", kImxMarkRules);
}

void BBMgr_GMPF_NFC_IMX35_BBT::CheckTableCapacity() {
    // The four sectors of a 2112-byte page hold the entries of 8192 blocks.
    if (m_page_sz_bytes != TwoBitBbt::kNfcPageBytes)
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, m_File, "The BB-table needs pages of 2112 bytes.");
    if (m_dev_blocks > TwoBitBbt::kInterleavedMaxBlocks)
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, m_File,
                      "The BB-table entries of this device do not fit in one page.");
}

void BBMgr_GMPF_NFC_IMX35_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                           ImagePageInfo& info) {
    const u32 D = m_dev_blocks;
    mode = DATA_MODE_COMMON;
    const bool tablePage = page == 0 && D >= 2 && block + 2 >= D && block < D;
    if (!tablePage || !m_TablePart) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        mode = DATA_MODE_COMMON;
        if (tablePage)
            Post("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", (int)block, (int)page,
                 (int)m_page_sz_bytes, (unsigned)m_BBTEnabled);
        return;
    }
    // The table page needs no image data: a socket that is not active is
    // not programmed.
    DeliverTablePages(block, page, mode, data, nullptr);
}

void BBMgr_GMPF_NFC_IMX35_BBT::BuildTablePage(int dut, u32 block) {
    const u32 D = m_dev_blocks;
    u8* buf = m_PageBuf[dut];
    u8 code[TwoBitBbt::kCodeBytes];
    TwoBitBbt::PageInitRs9(*this, m_File, buf, m_page_sz_bytes, block + 2 == D, code);
    if (m_DbgLevel) PostCode(m_flash_api_p, "ecc-SanityChk %X %X %X %X %X %X %X %X %X", code);
    const BadBlkTable* list = m_bad_blk_table[dut];
    for (u32 i = 0, n = list ? ListedCount(dut) : 0; i < n; ++i) {
        const u32 b = list[i].dwBadBlk;
        u32 off = 0;
        u8 val = 0;
        if (b >= D || !TwoBitBbt::PageAddBad(buf, m_page_sz_bytes, b, &off, &val)) continue;
        if (m_DbgLevel > 1)
            Post("Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x",
                 (unsigned)SocketNumChange(dut + 1), (unsigned)(D - block), (int)b, (unsigned)off,
                 (unsigned)val, (unsigned)(b % 4));
    }
    if (m_dev_word_size == 2) SwapEndianBuff(buf, m_page_sz_bytes);
    static const char* const kCheck[4] = {
        "ecc-tbl0Check %X %X %X %X %X %X %X %X %X", "ecc-tbl1Check %X %X %X %X %X %X %X %X %X",
        "ecc-tbl2Check %X %X %X %X %X %X %X %X %X", "ecc-tbl3Check %X %X %X %X %X %X %X %X %X"};
    for (u32 s = 0; s < 4; ++s) {
        if (!TwoBitBbt::PageSealRs9Sector(buf, m_page_sz_bytes, s)) break;
        if (m_DbgLevel)
            PostCode(m_flash_api_p, kCheck[s], buf + TwoBitBbt::kSectorBytes * s + TwoBitBbt::kCode0Offset);
    }
}

void BBMgr_GMPF_NFC_IMX35_BBT::OnTableBlockMarkedBad(int dut, u32 block, int index) {
    SelfMarkByLevel(dut, block, index,
                    "BBmark found: s:%d b:%d i:%d ofst:%x, Disabling Erase & Program for BBTABLE block.",
                    "BBmark found: s:%d b:%d i:%d ofst:%x, Enabling Erase & Program for BBTABLE block.");
}
