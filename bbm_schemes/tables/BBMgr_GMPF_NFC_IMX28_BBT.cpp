#include "bbm_schemes/tables/BBMgr_GMPF_NFC_IMX28_BBT.h"

#include <cstring>

#include "ImagePageInfo.h"
#include "ecc/Hamming.h"
#include "host_link/LM_Phapi.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(281, "Generic MPF NFC IMX28 BBT", "..\\BBMgr_GMPF_NFC_IMX28_BBT",
                       BBMgr_GMPF_NFC_IMX28_BBT)

namespace {
const u8 kDbbt[4] = {'D', 'B', 'B', 'T'};

// The DBBT line of a page is posted once per mapping, whichever object.
bool s_PostChecksum = false;

}  // namespace

BBMgr_GMPF_NFC_IMX28_BBT::BBMgr_GMPF_NFC_IMX28_BBT(BB_SCHEME_CTOR_ARGS)
    : BBMgr_MPF_Core(BB_SCHEME_CTOR_PASS, &kMpfTexts, kFile) {
    m_MapNotUsed = true;
}

BBMgr_GMPF_NFC_IMX28_BBT::~BBMgr_GMPF_NFC_IMX28_BBT() {
    ramlog_printf("BBMgr_GMPF_NFC_IMX28_BBT: dtor\n");
}

void BBMgr_GMPF_NFC_IMX28_BBT::Initialize() {
    // No partition holds a table: every one is selected from its start and
    // skipped from its start.
    MpfInitializeWithOptions("BBMgr_GMPF_NFC_IMX28_BBT", kMpfMarkRules, false);
    // The boot control blocks use page bytes 12 to 1035; the list page
    // holds the count and one word per listed bad block.
    if (m_page_sz_bytes < kBcbBytes)
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, m_File,
                      "The boot control blocks need pages of at least 1036 bytes.");
    if ((u64)kListOffset + 4ull * ((u64)m_blk_bad_max + 1) > m_page_sz_bytes)
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, m_File,
                      "The DBBT list page cannot hold \"BB: max allowed\" bad blocks.");
}

void BBMgr_GMPF_NFC_IMX28_BBT::ComputeCheckSum_IMX28(const u8* page, u8* out, u32 start,
                                                     u32 count) {
    u32 sum = 0;
    for (u32 i = 0; i < count; ++i) sum += page[start + i];
    sum = ~sum;
    PutLE32(out, sum);
    if (m_DbgLevel > 1)
        Post("CheckSum32 : %4x %2x %2x %2x %2x ", (unsigned)sum, out[0], out[1], out[2], out[3]);
    if (m_DbgLevel > 2) {
        for (u32 o = 0; o < count; o += 10) {
            u8 p[16];
            for (u32 i = 0; i < 16; ++i)
                p[i] = start + o + i < m_page_sz_bytes ? Hamming13_8Parity(page[start + o + i]) : 0;
            Post("Partity : %4x %2x %2x %2x %2x  %2x %2x %2x %2x  %2x %2x %2x %2x  %2x %2x %2x %2x", 0,
                 p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12],
                 p[13], p[14], p[15]);
        }
    }
}

void BBMgr_GMPF_NFC_IMX28_BBT::MapBlocks() {
    s_PostChecksum = true;
    BBMgr_MPF_Core::MapBlocks();
}

void BBMgr_GMPF_NFC_IMX28_BBT::CheckPartitionBlocks(int dut, u32 p) {
    if (p >= 2) {
        BBMgr_MPF_Core::CheckPartitionBlocks(dut, p);
        return;
    }
    if (m_PartBadCnt[dut][p] > 3)
        PartitionCore::FailPartitionDut(*this, p, (u32)dut,
                                        "Not enough good blocks in partition %d on DUT%d \n");
}

void BBMgr_GMPF_NFC_IMX28_BBT::CheckFcb(const u8* image, u32 block, u32 page) {
    u8 fcb[kBcbBytes];
    std::memcpy(fcb, image, kBcbBytes);
    if (m_dev_word_size == 2) SwapEndianBuff(fcb, kBcbBytes);
    u8 sum[4];
    ComputeCheckSum_IMX28(fcb, sum, kSumFrom, kSumBytes);
    if (std::memcmp(sum, fcb + kChecksumOffset, 4) != 0) {
        Post("FCB  Blk:%d P:%d S:%x ChkSum32: %X%X%X%X does not match image!", (int)block, (int)page,
             (unsigned)m_page_sz_bytes, sum[0], sum[1], sum[2], sum[3]);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, m_File, "FCB CheckSum32 error in Image!");
    }
    Post("FCB  Blk:%d P:%d S:%x ChkSum32: %X%X%X%X matched image.", (int)block, (int)page,
         (unsigned)m_page_sz_bytes, sum[0], sum[1], sum[2], sum[3]);
    for (u32 i = 0; i < kParityBytes; ++i) {
        const u8 want = Hamming13_8Parity(fcb[kParityFrom + i]);
        if (fcb[kParityOffset + i] == want) continue;
        Post("FCB  Blk:%d P:%d S:%x ECC: %X <-> %X does not match image!", (int)block, (int)page,
             (unsigned)m_page_sz_bytes, fcb[kParityOffset + i], want);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, m_File, "FCB ECC error in Image!");
    }
    Post("FCB  Blk:%d P:%d S:%x ECC: Verified with image.", (int)block, (int)page,
         (unsigned)m_page_sz_bytes);
}

void BBMgr_GMPF_NFC_IMX28_BBT::CompleteDbbt(int dut, u8* buf, u32 block, u32 page) {
    const BadBlkTable* list = m_bad_blk_table[dut];
    const u32 n = list ? ListedCount(dut) : 0;
    if (page == kListPage) {
        PutLE32(buf + kListCountOffset, n);
        for (u32 j = 0; j < n; ++j) PutLE32(buf + kListOffset + 4 * j, list[j].dwBadBlk);
        return;
    }
    if (std::memcmp(buf + kFingerprintOffset, kDbbt, 4) != 0) {
        const u8* f = buf + kFingerprintOffset;
        Post("Image does not have proper DBBT Signature-%x  %2X %2X %2X %2X!", (unsigned)dut, f[0],
             f[1], f[2], f[3]);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, m_File, "DBBT Signature missing in image.");
    }
    PutLE32(buf + kCountOffset, n);
    PutLE32(buf + kPagesOffset, n * m_pages_per_block);
    ComputeCheckSum_IMX28(buf, buf + kChecksumOffset, kSumFrom, kSumBytes);
    for (u32 i = 0; i < kParityBytes; ++i)
        buf[kParityOffset + i] = Hamming13_8Parity(buf[kParityFrom + i]);
    if (s_PostChecksum) {
        const u8* c = buf + kChecksumOffset;
        Post("DBBT Blk:%d P:%d S:%x Chksum32: %X%X%X%X added to image.", (int)block, (int)page,
             (unsigned)m_page_sz_bytes, c[0], c[1], c[2], c[3]);
        s_PostChecksum = false;
    }
}

void BBMgr_GMPF_NFC_IMX28_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                           ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_COMMON;
    const u8* image = data[0];
    if (block == 0 && page == 0) {
        // The FCB is programmed from the image unchanged once it checks.
        CheckFcb(image, block, page);
        return;
    }
    if (block < kDbbtFirst || block > kDbbtLast || (page != 0 && page != kListPage)) return;
    mode = DATA_MODE_PER_DUT;
    const u16 active = ActiveDUTMaskGet();
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
        if (!(active & (1u << k))) continue;  // the image page as it is
        u8* buf = m_PageBuf[k];
        std::memcpy(buf, image, m_page_sz_bytes);
        if (m_dev_word_size == 2) SwapEndianBuff(buf, m_page_sz_bytes);
        CompleteDbbt(k, buf, block, page);
        if (m_dev_word_size == 2) SwapEndianBuff(buf, m_page_sz_bytes);
        data[k] = buf;
    }
}

int BBMgr_GMPF_NFC_IMX28_BBT::BB_TableQueryPage(int index, int& block, int& page) {
    if (index < 0 || index >= (int)kTablePages) return 0;
    Post("TableQuery  pI, bchkI, pchkI  %X %X %X", (unsigned)index, (unsigned)block, (unsigned)page);
    if (m_dev_blocks <= kDbbtFirst || (u32)index + 4 >= m_pages_per_block) return 0;
    block = kDbbtFirst;
    page = index + 4;
    return 1;
}

int BBMgr_GMPF_NFC_IMX28_BBT::BB_TableAnalyzeResult(int index, u16** data) {
    if (m_DbgLevel && index == 0)
        Post("GMPF_IMX28- Searching DBBT pageindex:#%d Blk#:%x Psize:%X", index, (unsigned)(index + 20),
             (unsigned)m_page_size);
    if (m_DbgLevel > 2 && index < 10)
        Post("GMPF_iMX28- Searching DBBT pageindex:#%d Blk#:%x Psize:%X", index,
             (unsigned)(m_dev_blocks - 20 + (u32)index), (unsigned)m_page_size);
    if (index < 0 || index >= (int)kTablePages) return 0;
    const u16 active = ActiveDUTMaskGet();
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
        if (!(active & (1u << k)) || !data || !data[k] || !m_PageBuf[k]) continue;
        u8* buf = m_PageBuf[k];
        Flexmemcpy(buf, data[k], 0, 0);
        BBMgr_SwapEndian(buf, 0, nullptr, 0);
        if (m_DbgLevel)
            Post("GMPF_imx28 Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x", k,
                 (unsigned)(index + 20), index, (unsigned)m_page_size, (unsigned)active, (unsigned)k,
                 buf[16], buf[17]);
        // A DBBT found here names no bad block the detection could use:
        // the DUT is not taken as holding a table, so detection falls back
        // or fails as "bad block detection" says.
        if (std::memcmp(buf + kFingerprintOffset, kDbbt, 4) == 0 && m_DbgLevel)
            Post("BB-Signature found in device: %d  block: %d  index: %d",
                 (int)SocketNumChange(k + 1), (int)kDbbtFirst, index);
    }
    return 1;
}
