#include "bbm_schemes/tables/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"

#include <cstring>

#include "ImagePageInfo.h"
#include "bbm/BadBlockList.h"
#include "bbm_schemes/tables/TwoBitBbt.h"
#include "ecc/Hamming.h"
#include "host_link/LM_Phapi.h"
#include "platform/loader.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(173, "Generic MPF NFC_IMX_ECC & BBT", "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT",
                       BBMgr_GMPF_NFC_IMX_ECC_BBT)

namespace {
const BBMgr_MPF_Core::Texts kTexts = {
    "Partition length exceeds partition size.",
    "Not enough blocks in partition %d on DUT%d \n",
    "assert failed: endPart<m_dev_blocks",
    "Too many bad (%d) blocks in partition %d on DUT%d",
    "Mapped socket: %d  BB/PP-table blocks to: %d ",
    "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ",
    "GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%d %x",
    "",
};

// The debug level is the module's, shared by every object of the scheme:
// 0 from each load until the option is first read.
u32 s_DbgLevel = 0;
const LmLoadState kDebugLevelAtLoad([] { s_DbgLevel = 0; });
}  // namespace

BBMgr_GMPF_NFC_IMX_ECC_BBT::BBMgr_GMPF_NFC_IMX_ECC_BBT(BB_SCHEME_CTOR_ARGS)
    : BBMgr_MPF_Core(BB_SCHEME_CTOR_PASS, &kTexts, kFile) {
    m_TablePart = true;
    m_DbgLevel = s_DbgLevel;
}

BBMgr_GMPF_NFC_IMX_ECC_BBT::~BBMgr_GMPF_NFC_IMX_ECC_BBT() {
    ramlog_printf("BBMgr_GMPF_NFC_IMX_ECC_BBT: dtor\n");
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::ReadDebugLevel() {
    u32 v = 0;
    if (m_flash_api_p->FeatureValueGet("Debug Messages in Eventlog", &v)) s_DbgLevel = v;
    m_DbgLevel = s_DbgLevel;
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::Initialize() {
    Post("BBMgr_GMPF_NFC_IMX_ECC_BBT was built on %s %s", __DATE__, __TIME__);
    BadBlockMgr::Initialize();
    m_TablePart = true;
    MpfSetUp(kImxMarkRules);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::CheckTableCapacity() {
    // Entries of blocks from 4T on would overwrite the signature and codes.
    if (m_dev_blocks > 4 * TableBytes() || m_page_sz_bytes < TableBytes() + kHeaderBytes)
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, m_File,
                      "The BB-table of this device does not fit in the table bytes of one page.");
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::MapBlocks() {
    ReadDebugLevel();
    BBMgr_MPF_Core::MapBlocks();
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::MapTablePartition(int dut, u32 p) {
    const u32 D = m_dev_blocks;
    const u32 start = m_PartStart[p], end = m_PartEnd[p];
    // The table block is the partition's top good block.
    s64 c = end;
    while (c >= (s64)start && IsListedBad(dut, (u32)c)) --c;
    if ((s32)start >= (s32)end || c < (s64)start) {
        Post(m_Texts->tooManyBad, (int)m_PartBadCnt[dut][p], (int)p, (int)SocketNumChange(dut + 1));
        FailDut(dut, nullptr, 0x4444, m_PartBadCnt[dut][p]);
        return;
    }
    m_BlockMap[dut][D - 1] = (u32)c;
    if ((u32)c != D - 1) Post(m_Texts->mapped, (int)SocketNumChange(dut + 1), (int)c);
    // The partition's other logical blocks skip forward over the good
    // blocks below the table block, so that no two share a block.
    const u32 last = end < D - 1 ? end : D - 2;
    if (c > (s64)start && last >= start)
        PartitionCore::SkipMapPartition(m_BlockMap[dut], start, last, m_bad_blk_table[dut],
                                        ListedCount(dut), (u32)c - 1);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::BuildImxTable(int dut) {
    const u32 T = TableBytes();
    u8* buf = m_PageBuf[dut];
    std::memset(buf, 0xFF, T);
    TwoBitBbt::WriteSignature(buf + T, false);
    const BadBlkTable* list = m_bad_blk_table[dut];
    for (u32 i = 0, n = list ? ListedCount(dut) : 0; i < n; ++i)
        if (list[i].dwBadBlk < 4 * T) TwoBitBbt::SetBad(buf, list[i].dwBadBlk);
    if (m_dev_word_size == 2) SwapEndianBuff(buf, m_page_sz_bytes);
    // The codes of the page as it stands, least significant byte first. On
    // pages with fewer than 506 table bytes the first code lies inside the
    // bytes it covers: it is computed before it is stored.
    const u32 c512 = (u32)make_ecc_512byte(buf);
    for (u32 i = 0; i < 3; ++i) buf[T + kCode512 + i] = (u8)(c512 >> (8 * i));
    const u32 c3 = (u32)make_ecc_3byte(buf + T);
    buf[T + kCode3] = (u8)c3;
    buf[T + kCode3 + 1] = (u8)(c3 >> 8);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                             ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_COMMON;
    if (block < m_dev_blocks - 1 || page != 0) return;
    // The table page is the image's own page with each socket's table.
    static const u8 kHeader[6] = {'B', 'b', 't', '0', 0x01, 0xFF};
    const u8* img = data[0];
    if (!img || m_page_sz_bytes < sizeof kHeader || std::memcmp(img, kHeader, sizeof kHeader) != 0) {
        Post("BB-TABLE not found in image.bin - %d", (int)page);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, m_File, "Bbt0 Signature not found in image.bin");
    }
    mode = DATA_MODE_PER_DUT;
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) std::memcpy(m_PageBuf[k], img, m_page_sz_bytes);
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
        BuildImxTable(k);
        data[k] = m_PageBuf[k];
    }
}

bool BBMgr_GMPF_NFC_IMX_ECC_BBT::CorrectTable(u8* page, u32 pageBytes, u32 T) {
    if (pageBytes < T + kHeaderBytes) return false;
    const int c3 = page[T + kCode3] | (page[T + kCode3 + 1] << 8);
    if (correct_ecc_3byte(page + T, c3) == LC_UNCORRECTABLE) return false;
    if (T + kCode512 < 512) return true;
    const int c512 = page[T + kCode512] | (page[T + kCode512 + 1] << 8) | (page[T + kCode512 + 2] << 16);
    return correct_ecc_512byte(page, c512) != LC_UNCORRECTABLE;
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::OnTableSearch(int index) {
    if (index == 0) Post(m_Texts->search, index, (unsigned)m_page_size);
    ReadDebugLevel();
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::OnTableFound(int dut, u32 block, int index) {
    if (m_DbgLevel > 1)
        Post("BB-Signature found in device: %d  block: %d  index: %d",
             (int)SocketNumChange(dut + 1), (int)block, index);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::OnTableBlockMarkedBad(int dut, u32 block, int index) {
    SelfMarkByLevel(dut, block, index,
                    "BBmark found: s:%d b:%d i:%d, Disabling Erase & Program for BBTABLE block.",
                    "BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.");
}
