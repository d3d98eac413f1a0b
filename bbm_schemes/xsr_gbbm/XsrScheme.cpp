// What the schemes of the XSR/GBBM2 family share as a scheme (see
// XsrScheme.h).
#include "bbm_schemes/xsr_gbbm/XsrScheme.h"

#include <cstdio>
#include <cstring>

#include "bbm_schemes/common/XsrPcbFormat.h"
#include "platform/ose.h"

XsrScheme::XsrScheme(BB_SCHEME_CTOR_ARGS, u32 numBottom, u32 numTop)
    : BadBlockMgr(BB_SCHEME_CTOR_PASS),
      m_bus_width(data_width),
      m_usRBAStartNo(0),
      m_usRBABlkAmount(0),
      m_usUBAStartNo(0),
      m_UnlockedAreaStartBlk(0),
      m_ImgUserBlks(0),
      m_PCBPageBytes(0),
      m_numBottom(numBottom),
      m_numTop(numTop),
      m_noReplaceBelow(0),
      m_pFFPage(nullptr),
      m_partCount(0),
      m_unlockedOption(0),
      m_numHeapPages(0) {
    for (u32 i = 0; i < kMaxSpecial; i++)
        for (int d = 0; d < MAX_SOCKET_NUM; d++) m_special[i][d] = 0;
    for (int d = 0; d < MAX_SOCKET_NUM; d++) m_pScratch[d] = nullptr;
    for (u32 n = 0; n < Xsr::kMaxPartEntries; n++)
        m_dwDevicePartitionID[n] = m_dwDevicePartitionAttribute[n] = m_dwDevicePartitionStart[n] =
            m_dwDevicePartitionLength[n] = 0;
}

// ---- Initialize pieces ----

void XsrScheme::CheckGeometry(const GeometryRule& rule) {
    char msg[96];
    auto needSpare = [&](u32 bytes) {
        if (m_spare_sz_bytes >= bytes) return;
        std::snprintf(msg, sizeof msg, "Spare area of %u bytes is too small, %u bytes needed",
                      (unsigned)m_spare_sz_bytes, (unsigned)bytes);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, ReportFile(), msg);
    };
    switch (m_page_size) {
        case 512:
            if (m_dev_word_size == 1) needSpare(Xsr::kChunkBytes);
            else if (m_dev_word_size == 2) needSpare(rule.smallX16Spare);
            else UnsupportedPageSize();
            return;
        case 1024:
            if (m_dev_word_size != 2)
                BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, ReportFile(),
                              "Pages of 1024 main bytes on an 8-bit bus are not supported");
            needSpare(Xsr::kFourSectorSpareBytes);
            return;
        case 2048:
            if (!rule.largeX8) BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, ReportFile(), "Under development.");
            if (m_dev_word_size != 1)
                BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, ReportFile(),
                              "Pages of 2048 main words on a 16-bit bus are not supported");
            needSpare(Xsr::kFourSectorSpareBytes);
            return;
        default:
            UnsupportedPageSize();
    }
}

void XsrScheme::UnsupportedPageSize() {
    if (m_page_size == 256) BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, ReportFile(), "Under development.");
    ramlog_printf("m_page_size = %d\n", (int)m_page_size);
    BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, ReportFile(), "Not defined spare area.");
}

void XsrScheme::ReadRbaLength(const GeometryRule& rule) {
    char line[96];
    u32 rbaLen = 0;
    SFValueGetPrivate("Unlocked area: Start block", &m_unlockedOption, __LINE__, ReportFile());
    SFValueGetPrivate(m_spec_func_RBA_size, &rbaLen, __LINE__, ReportFile());
    // The lists hold the bad blocks that the RBA can replace besides the
    // special blocks; a shorter RBA cannot even hold those.
    if (rbaLen < NumSpecial()) {
        std::snprintf(line, sizeof line,
                      "RBA area of %u blocks is too small for the %u special blocks",
                      (unsigned)rbaLen, (unsigned)NumSpecial());
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, ReportFile(), line);
    }
    // The RBA lies inside the device: checked before the lists are sized
    // from it.
    if (rbaLen > m_dev_blocks)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, ReportFile(), "RBA area exceeds device size.");
    m_blk_bad_max = rbaLen - NumSpecial();
    CheckGeometry(rule);
}

void XsrScheme::ReadRbaAndUba(bool readUba) {
    char line[96];
    SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, __LINE__, ReportFile());
    SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, __LINE__, ReportFile());
    std::snprintf(line, sizeof line, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", (int)m_usRBAStartNo,
                  (int)m_usRBABlkAmount);
    m_flash_api_p->EvtLogPost(line);
    if (!readUba) return;
    SFValueGetPrivate(m_spec_func_UBA_start, &m_usUBAStartNo, __LINE__, ReportFile());
    std::snprintf(line, sizeof line, "m_usUBAStartNo=%d", (int)m_usUBAStartNo);
    m_flash_api_p->EvtLogPost(line);
}

void XsrScheme::PostUnlockedLine() {
    char line[64];
    m_UnlockedAreaStartBlk = m_unlockedOption;
    std::snprintf(line, sizeof line, "m_UnlockedAreaStartBlk=%d", (int)m_UnlockedAreaStartBlk);
    m_flash_api_p->EvtLogPost(line);
}

void XsrScheme::CheckAreas() {
    const char* f = ReportFile();
    const u64 rbaEnd = (u64)m_usRBAStartNo + m_usRBABlkAmount;
    if (m_img_blocks > m_dev_blocks) BBErrorReport(ERR_ALGO_FAIL, __LINE__, f, "Image blks exceed device blks");
    if (m_usUBAStartNo >= m_dev_blocks) BBErrorReport(ERR_ALGO_FAIL, __LINE__, f, "UBA area exceeds device size.");
    if (rbaEnd > m_dev_blocks) BBErrorReport(ERR_ALGO_FAIL, __LINE__, f, "RBA area exceeds device size.");
    if (rbaEnd != m_dev_blocks)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, f, "RBA area is not at the end of the device");
    if (m_usRBAStartNo <= m_usUBAStartNo && m_usUBAStartNo <= rbaEnd)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, f, "UBA start block is in RBA area.");
    if (m_UnlockedAreaStartBlk < m_usUBAStartNo)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, f, "Start of second partition is below UBA start");
    if (m_UnlockedAreaStartBlk >= m_usRBAStartNo)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, f, "Start of second partition overlaps with RBA area");

    // The user area is what the image holds beyond the blocks below the UBA
    // and the RBA; an image that does not even cover those has none.
    u64 notUser = m_usUBAStartNo;
    if (m_usRBAStartNo > m_usUBAStartNo) notUser += m_usRBABlkAmount;
    if (m_img_blocks < notUser) {
        char line[96];
        std::snprintf(line, sizeof line, "Image blks (%u) are fewer than UBA start plus RBA blocks (%u)",
                      (unsigned)m_img_blocks, (unsigned)notUser);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, f, line);
    }
    m_ImgUserBlks = (u32)(m_img_blocks - notUser);
}

void XsrScheme::SelectBlocks(u32 from, u32 to) {
    for (u32 b = from; b < to; b++) {
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 1);
        m_flash_api_p->BlockEnableSet(BLK_LIST_ERASE, b, 1);
    }
    m_flash_api_p->BlockEnableCommit();
}

// ---- partition options ----

namespace {
const char* const kPartKinds[4] = {"ID", "Attribute", "Start", "Length"};
}  // namespace

void XsrScheme::InitializePartInfo(bool lineEach) {
    u32* const values[4] = {m_dwDevicePartitionID, m_dwDevicePartitionAttribute,
                            m_dwDevicePartitionStart, m_dwDevicePartitionLength};
    char name[40];
    m_partCount = 0;
    for (u32 n = 1; n <= Xsr::kMaxPartEntries; n++) {
        try {
            for (int k = 0; k < 4; k++) {
                std::snprintf(name, sizeof name, "Partition %u %s", (unsigned)n, kPartKinds[k]);
                SFValueGetPrivate(name, &values[k][n - 1], __LINE__, ReportFile());
            }
        } catch (...) {
            // The host has made its error report for the missing option;
            // the partitions before it are the table.
            char line[160];
            const u32 last = m_partCount ? m_partCount - 1 : 0;
            const bool any = m_partCount != 0;
            std::snprintf(line, sizeof line, "Partition info number is %d \n", (int)m_partCount);
            m_flash_api_p->EvtLogPost(line);
            std::snprintf(line, sizeof line,
                          "Last partition info = %d, ID = %4X, Attribute = %4X, Start = %4X, m_Length = %4X, \n",
                          (int)m_partCount, any ? (unsigned)m_dwDevicePartitionID[last] : 0u,
                          any ? (unsigned)m_dwDevicePartitionAttribute[last] : 0u,
                          any ? (unsigned)m_dwDevicePartitionStart[last] : 0u,
                          any ? (unsigned)m_dwDevicePartitionLength[last] : 0u);
            m_flash_api_p->EvtLogPost(line);
            return;
        }
        m_partCount = n;
        if (lineEach)
            ramlog_printf("m_Partition = %d, m_dwDevicePartitionID = %4X, m_dwDevicePartitionAttribute = %4X, "
                          "m_dwDevicePartitionStart = %4X, m_dwDevicePartitionLength = %4X, \n",
                          (int)(n - 1), (unsigned)m_dwDevicePartitionID[n - 1],
                          (unsigned)m_dwDevicePartitionAttribute[n - 1],
                          (unsigned)m_dwDevicePartitionStart[n - 1], (unsigned)m_dwDevicePartitionLength[n - 1]);
    }
}

void XsrScheme::ReadNumberedPartitions() {
    u32 count = 0;
    SFValueGetPrivate("NumOfPartEntry", &count, __LINE__, ReportFile());
    if (count > Xsr::kMaxPartEntries) {
        char line[96];
        std::snprintf(line, sizeof line, "NumOfPartEntry %u is above the %u entries of the partition page",
                      (unsigned)count, (unsigned)Xsr::kMaxPartEntries);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, ReportFile(), line);
    }
    u32* const values[4] = {m_dwDevicePartitionID, m_dwDevicePartitionAttribute,
                            m_dwDevicePartitionStart, m_dwDevicePartitionLength};
    char name[40];
    for (u32 n = 1; n <= count; n++)
        for (int k = 0; k < 4; k++) {
            std::snprintf(name, sizeof name, "Partition %u %s", (unsigned)n, kPartKinds[k]);
            SFValueGetPrivate(name, &values[k][n - 1], __LINE__, ReportFile());
        }
    m_partCount = count;
}

void XsrScheme::BuildPartEntries(u32 num, Xsr::PartEntry* out) {
    const u32 blockBytes = m_pages_per_block * m_page_size * m_dev_word_size;
    for (u32 k = 0; k < num && k < Xsr::kMaxPartEntries; k++) {
        u32 inBytes = 0;
        SFValueGetPrivate("Partition Table Format start size", &inBytes, __LINE__, ReportFile());
        out[k].id = m_dwDevicePartitionID[k];
        out[k].attr = m_dwDevicePartitionAttribute[k];
        out[k].start = inBytes ? m_dwDevicePartitionStart[k] / blockBytes : m_dwDevicePartitionStart[k];
        out[k].length = inBytes ? m_dwDevicePartitionLength[k] / blockBytes : m_dwDevicePartitionLength[k];
    }
}

u32 XsrScheme::PartitionsWithStart() const {
    u32 n = 1;
    for (u32 k = 0; k < m_partCount; k++)
        if (m_dwDevicePartitionStart[k] != 0) n++;
    return n < m_partCount ? n : m_partCount;
}

// ---- buffers ----

u8* XsrScheme::TakePage() {
    if (m_numHeapPages >= kMaxHeapPages)
        BBErrorReport(ERR_ASSERT, __LINE__, ReportFile(), "Too many PCB page buffers");
    u8* b = (u8*)BBAlloc(m_PCBPageBytes, 1, "the PCB page buffers", __LINE__, ReportFile());
    m_heapPages[m_numHeapPages++].Hold(b);
    std::memset(b, 0xFF, m_PCBPageBytes);
    return b;
}

void XsrScheme::TakeScratchPages() {
    for (int d = 0; d < MAX_SOCKET_NUM; d++) m_pScratch[d] = TakePage();
    m_pFFPage = TakePage();
}

void XsrScheme::TakeSocketPages(std::initializer_list<u8**> kinds) {
    m_PCBPageBytes = (m_page_size + m_spare_sz_words) * m_dev_word_size;
    for (int d = 0; d < MAX_SOCKET_NUM; d++)
        for (u8** kind : kinds) kind[d] = TakePage();
    TakeScratchPages();
}

void XsrScheme::SwapIfWanted(u8* buf) {
    if (Xsr::PairSwapWanted(m_flash_api_p, m_dev_word_size)) SwapEndianBuff(buf, m_PCBPageBytes);
}

void XsrScheme::SetSpareAreaValues(u8* page, u8* spare, u32 special_block) {
    Xsr::SetSpareSmallPage(page, spare, special_block, m_usRBAStartNo, m_pages_per_block, m_dev_blocks);
}

bool XsrScheme::MapTooSmall(int d, u32 limit, std::initializer_list<u8*> clear, int& stop) {
    const u32 count = m_bad_blk_cnt[d];
    if (count <= limit) return false;
    for (u8* b : clear) std::memset(b, 0xFF, m_PCBPageBytes);
    char line[80];
    std::snprintf(line, sizeof line, "Map table is too small for %d blocks on DUT%d \n", (int)count, d + 1);
    if (FailDut(d, line)) stop = 1;
    return true;
}

void XsrScheme::PostFirstBlocksLine(int dut, u32 firstUpcb, u32 firstLpcb) {
    ramlog_printf(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", dut, (int)firstUpcb, dut,
                  (int)firstLpcb);
}

void XsrScheme::FinishBuffer(u8* buf, u32 special_block) {
    u8* spare = buf + m_mainarea_sz_bytes;
    switch (m_page_size) {
        case 512:
            if (m_dev_word_size == 1) SetSpareAreaValues(buf, spare, special_block);
            else SpareSmallX16(buf, spare, special_block);
            break;
        case 1024:
        case 2048:
            SpareLarge(buf, spare, special_block);
            break;
        default:
            UnsupportedPageSize();
    }
    SwapIfWanted(buf);
}

void XsrScheme::SpareSmallX16(u8* /*page*/, u8* spare, u32 /*special_block*/) { SetSpareSmallX16(spare); }

void XsrScheme::SpareLarge(u8* /*page*/, u8* spare, u32 /*special_block*/) { Xsr::SetSpareLargePageMarks(spare); }

void XsrScheme::SetSpareSmallX16(u8* spare) {
    std::memset(spare, 0xFF, 22);
    spare[5] = 0xFE;
    spare[21] = 0xFE;
}

// ---- scheme operations ----

u32 XsrScheme::NumBlocksProgGet() { return m_ImgUserBlks + NumSpecial(); }

u32 XsrScheme::NumWordsProgPerPageGet(u32 block, u32 /*page*/) {
    if (m_prog_spare || block >= m_ImgUserBlks) return m_page_size + m_spare_sz_words;
    return m_page_size;
}

u32 XsrScheme::NumWordsReadPerPageGet(u32 /*block*/, u32 /*page*/) {
    if (m_prog_spare == 1) return m_page_size + m_spare_sz_words;
    return m_page_size;
}

void XsrScheme::TranslateUser(u64 p, u32* physical) {
    for (int d = 0; d < MAX_SOCKET_NUM; d++) physical[d] = (u32)p;
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        if (p >= m_dev_blocks)
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, ReportFile(), "effective block number exceeds device size");
        const BadBlkTable* list = m_bad_blk_table[d];
        for (u32 r = 0; r < m_bad_blk_cnt[d]; r++) {
            if (list[r].dwBadBlk == p) {
                physical[d] = list[r].dwReplaceBlk;
                break;
            }
        }
    }
}

void XsrScheme::TranslateSpecial(u32 i, u32* physical) {
    if (i >= NumSpecial()) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, ReportFile(), nullptr);
    for (int d = 0; d < MAX_SOCKET_NUM; d++) physical[d] = m_special[i][d];
}

bool XsrScheme::SpecialPageIndex(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info,
                                 u32& i) {
    if (block > NumBlocksProgGet() || page > m_pages_per_block)
        BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, ReportFile(), nullptr);
    if (block < m_ImgUserBlks) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return false;
    }
    i = block - m_ImgUserBlks;
    if (i >= NumSpecial()) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, ReportFile(), nullptr);
    return true;
}

void XsrScheme::BlockNumTranslate(u32 logical, u32* physical) {
    if (logical > NumBlocksProgGet()) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, ReportFile(), nullptr);
    if (logical >= m_ImgUserBlks) {
        TranslateSpecial(logical - m_ImgUserBlks, physical);
        return;
    }
    u64 p = (u64)m_usUBAStartNo + logical;
    if (m_usUBAStartNo <= m_usRBAStartNo && m_usRBAStartNo <= p) p += m_usRBABlkAmount;
    TranslateUser(p, physical);
}

bool XsrScheme::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return PCBBufferGenerate() != 0;
}

void XsrScheme::NewImageDataNotify() {}

int XsrScheme::CalculateReplacementBlks() {
    const Xsr::AllocLayout layout{m_dev_blocks, m_usRBAStartNo, m_UnlockedAreaStartBlk,
                                  m_numBottom,  m_numTop,       m_noReplaceBelow};
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        u32 bottom[kMaxSpecial], top[kMaxSpecial];
        if (!Xsr::AllocateSocket(layout, m_bad_blk_table[d], m_bad_blk_cnt[d], bottom, top))
            BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, ReportFile(), "RBA table overflow");
        for (u32 k = 0; k < m_numBottom; k++) m_special[k][d] = bottom[k];
        for (u32 k = 0; k < m_numTop; k++) m_special[m_numBottom + k][d] = top[k];
        AfterSocketAllocated(d);
    }
    return 0;
}
