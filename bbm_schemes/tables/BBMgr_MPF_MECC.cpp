#include "bbm_schemes/tables/BBMgr_MPF_MECC.h"

#include <cstring>

#include "ImagePageInfo.h"
#include "bbm_schemes/tables/TwoBitBbt.h"
#include "ecc/Hamming.h"
#include "host_link/LM_Phapi.h"

BB_SCHEME_REGISTRATION(234, "MPF MECC", "..\\BBMgr_MPF_MECC", BBMgr_MPF_MECC)

BBMgr_MPF_MECC::BBMgr_MPF_MECC(BB_SCHEME_CTOR_ARGS)
    : BBMgr_MPF_Core(BB_SCHEME_CTOR_PASS, &kMpfTexts, kFile) {}

BBMgr_MPF_MECC::~BBMgr_MPF_MECC() {}

void BBMgr_MPF_MECC::Initialize() { MpfInitializeWithOptions("BBMgr_MPF_MECC", kMpfMarkRules); }

void BBMgr_MPF_MECC::ComputeECC_V1(const u8* data, u8* code, u32 offset) {
    // The line/column parities of the software code: bits 0-11 O0..O11,
    // bits 12-23 E0..E11; stored O then E, high byte first, complemented.
    const u32 sw = (u32)NANDCalcSwEcc(data + offset, 512);
    const u32 O = sw & 0xFFF, E = (sw >> 12) & 0xFFF;
    code[0] = (u8)~(O >> 8);
    code[1] = (u8)~O;
    code[2] = (u8)~(E >> 8);
    code[3] = (u8)~E;
}

namespace {
// One 512-byte sector against its 4-byte code as ComputeECC_V1 stores it.
// The four bits above each 12-bit half are always written as 1: a cleared
// one is a wrong code bit like any other.
bool CorrectSector(u8* data, const u8* code) {
    const u32 O = ~(((u32)code[0] << 8) | code[1]) & 0xFFFu;
    const u32 E = ~(((u32)code[2] << 8) | code[3]) & 0xFFFu;
    const u32 top = (~code[0] & 0xF0u) | ((~code[2] & 0xF0u) >> 4);
    const u32 stored = O | (E << 12);
    if (top == 0) return NANDCorrectSwEcc(data, 512, stored) != LC_UNCORRECTABLE;
    // One wrong bit among the unused ones: the data must be clean.
    return (top & (top - 1)) == 0 && (u32)NANDCalcSwEcc(data, 512) == stored;
}
}  // namespace

bool BBMgr_MPF_MECC::CorrectBbtPage(u8* page, u32 pageBytes) {
    if (pageBytes < TwoBitBbt::kCode0Offset + 4) return false;
    if (!CorrectSector(page, page + TwoBitBbt::kCode0Offset)) return false;
    if (TwoBitBbt::PageHasSector1(pageBytes) &&
        !CorrectSector(page + TwoBitBbt::kSector1Offset, page + TwoBitBbt::kCode1Offset))
        return false;
    return true;
}

void BBMgr_MPF_MECC::BuildTablePage(int dut, u32 block) {
    const u32 D = m_dev_blocks;
    const u32 skt = SocketNumChange(dut + 1);
    u8* buf = m_PageBuf[dut];
    TwoBitBbt::PageInit(buf, m_page_sz_bytes, block == D - 2);
    const BadBlkTable* list = m_bad_blk_table[dut];
    for (u32 i = 0, n = list ? ListedCount(dut) : 0; i < n; ++i) {
        const u32 b = list[i].dwBadBlk;
        u32 off = 0;
        u8 val = 0;
        if (b >= D || !TwoBitBbt::PageAddBad(buf, m_page_sz_bytes, b, &off, &val)) continue;
        if (m_DbgLevel > 1)
            Post("Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x", (unsigned)skt,
                 (unsigned)(D - block), (int)b, (unsigned)off, (unsigned)val, (unsigned)(b % 4));
    }
    if (m_dev_word_size == 2) SwapEndianBuff(buf, m_page_sz_bytes);
    ComputeECC_V1(buf, buf + TwoBitBbt::kCode0Offset, 0);
    const bool sector1 = TwoBitBbt::PageHasSector1(m_page_sz_bytes);
    if (sector1) ComputeECC_V1(buf, buf + TwoBitBbt::kCode1Offset, TwoBitBbt::kSector1Offset);
    if (m_DbgLevel > 1) {
        const u8* c = buf + TwoBitBbt::kCode0Offset;
        Post("ecc-tbl0Check %X %X %X %X %X %X %X %X %X", c[0], c[1], c[2], c[3], c[4], c[5], c[6],
             c[7], c[8]);
    }
    if (m_DbgLevel && sector1) {
        const u8* c = buf + TwoBitBbt::kCode1Offset;
        Post("ecc-tbl1Check %X %X %X %X %X %X %X %X %X", c[0], c[1], c[2], c[3], c[4], c[5], c[6],
             c[7], c[8]);
    }
}

void BBMgr_MPF_MECC::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                 ImagePageInfo& info) {
    mode = DATA_MODE_COMMON;
    const u32 D = m_dev_blocks;
    const bool tablePage = m_TablePart && page == 0 && D >= 2 && (block == D - 1 || block == D - 2);
    if (!tablePage) {
        // Image page for every socket (also pages 1 and up of the table blocks).
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        mode = DATA_MODE_COMMON;
        return;
    }
    // Page 0 of a table block is built per socket and needs no image data.
    DeliverTablePages(block, page, mode, data, nullptr);
}

void BBMgr_MPF_MECC::OnTableBlockMarkedBad(int dut, u32 block, int index) {
    if (m_DbgLevel)
        Post("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.",
             (int)SocketNumChange(dut + 1), (int)block, index);
    // The last device block is enabled whatever the debug level: a debug
    // option must not change what is erased and programmed.
    SetTableBlockEnabled(true);
}
