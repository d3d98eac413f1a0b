#include "bbm_schemes/tables/BBMgr_MPF_Core.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bbm/BadBlockList.h"
#include "bbm_schemes/tables/TwoBitBbt.h"
#include "host_link/LM_Phapi.h"

const BBMgr_MPF_Core::Texts BBMgr_MPF_Core::kMpfTexts = {
    "Partition length exceeds partition size.",
    "Not enough blocks in partition %d on DUT%d \n",
    "assert failed: endPart<m_dev_blocks",
    "Too many bad (%d) blocks in partition %d on DUT%d",
    "Mapped socket: %d  BB/PP-table blocks to: %d ",
    "PreProgram (BB-table) Block # %d ",
    "BBMgr_MPF_MECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X",
    "BBMgr_MPF_MECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x",
};

const PartitionCore::MarkRules BBMgr_MPF_Core::kImxMarkRules = {
    "device data width specified nither 16 nor 8!?", nullptr, nullptr, true, false};

BBMgr_MPF_Core::BBMgr_MPF_Core(BB_SCHEME_CTOR_ARGS, const Texts* texts, const char* file)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_PASS),
      m_NumParts(0),
      m_TablePart(false),
      m_BBTEnabled(0),
      m_DbgLevel(1),
      m_MapNotUsed(false),
      m_LastTablePage(-1),
      m_TableFoundMask(0),
      m_Texts(texts),
      m_File(file),
      m_ScanDut(0),
      m_ScanBlock(0),
      m_ScanIndex(0) {
    // The pool memory of the object is not cleared: set every member.
    for (u32 p = 0; p < MPF_MAX_PARTS; ++p) {
        m_PartStart[p] = m_PartEnd[p] = MPF_UNUSED;
        m_PartLength[p] = m_PartSize[p] = 0;
    }
    std::memset(m_PartBadCnt, 0, sizeof m_PartBadCnt);
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
        m_TableFoundBlk[k] = 0;
    }
    m_Msg[0] = '\0';
}

void BBMgr_MPF_Core::Post(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(m_Msg, sizeof m_Msg, fmt, ap);
    va_end(ap);
    m_flash_api_p->EvtLogPost(m_Msg);
}

// ---------------------------------------------------------------------------
// Initialize steps

const PartitionCore::MarkRules BBMgr_MPF_Core::kMpfMarkRules = {
    "device data width specified nither 16 nor 8!?",
    "Invalid setting for \"Bad Block Marker Offset\"", "Malloc is not successful.", true, true};

void BBMgr_MPF_Core::MpfInitializeWithOptions(const char* name,
                                              const PartitionCore::MarkRules& marks,
                                              bool tablePartition) {
    u32 v = 0;
    // Absent: the tables are written; any nonzero value means no table.
    m_BBTEnabled = 0;
    if (m_flash_api_p->FeatureValueGet("BBT Enabled", &v)) m_BBTEnabled = v ? 1 : 0;
    m_DbgLevel = 1;
    if (m_flash_api_p->FeatureValueGet("Debug Messages in Eventlog", &v)) m_DbgLevel = v;
    Post("%s was built on %s %s    Bbt-P?:%d dbg:%d", name, __DATE__, __TIME__, (int)m_BBTEnabled,
         (int)m_DbgLevel);
    BadBlockMgr::Initialize();
    m_TablePart = tablePartition && m_BBTEnabled == 0;
    MpfSetUp(marks);
}

void BBMgr_MPF_Core::MpfSetUp(const PartitionCore::MarkRules& marks) {
    MpfAllocBuffers();
    MpfReadPartitions();
    MpfSelectBlocks();
    MpfAllocMaps();
    if (!m_pSpecialBBmark)
        PartitionCore::BuildPartitionMarks(m_flash_api_p, m_pSpecialBBmark, 64, m_dev_word_size,
                                           m_page_size, m_spare_sz_words, m_File, marks);
}

void BBMgr_MPF_Core::MpfAllocBuffers() {
    if (!m_PageBuf.Alloc(m_flash_api_p, m_page_sz_bytes))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File, "Malloc is not successful.");
    if (!m_BBInfo) {
        if (!m_BBInfo.Take(m_flash_api_p, m_dev_blocks)) BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File, "Malloc is not successful.");
        std::memset(m_BBInfo, 0, m_dev_blocks);
    }
}

PartitionCore::PartitionArrays BBMgr_MPF_Core::Parts() {
    return PartitionCore::PartitionArrays{m_PartStart, m_PartEnd, m_PartLength, m_PartSize,
                                          MPF_MAX_PARTS};
}

void BBMgr_MPF_Core::MpfReadPartitions() {
    // A partition is unused only when both Start and End read 0xFFFFFFFF;
    // half of one is checked like a used one, so it cannot slip past.
    PartitionCore::TablePartitionCheck check{this, m_File, m_Texts->lengthExceeds, false};
    PartitionCore::ReadQmpPartitions(*this, Parts(), m_File, &PartitionCore::CheckTablePartition, &check);
    m_NumParts = 0;
    for (u32 p = 0; p < MPF_MAX_PARTS; ++p)
        if (IsPartitionUsed(p)) m_NumParts = p + 1;

    if (m_TablePart) {
        if (m_NumParts == 0)
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File, "No partition is used: the BB-table needs the last used partition.");
        CheckTableCapacity();
    }

    // The image blocks the program selection gives a place: Length blocks
    // of each used partition, the table partition's from its end.
    u32 placed = 0;
    for (u32 p = 0; p < m_NumParts; ++p) {
        if (!IsPartitionUsed(p)) continue;
        for (u32 l = 0; l < m_PartLength[p]; ++l) {
            const bool fromEnd = !IsDataPartition(p) && TableDataFromEnd();
            const u32 b = fromEnd ? m_PartEnd[p] - l : m_PartStart[p] + l;
            if (b < m_img_blocks) ++placed;
        }
    }
    PartitionCore::RefuseLayoutWithoutImage(m_flash_api_p, placed, m_img_blocks, m_File);
}

void BBMgr_MPF_Core::MpfSelectBlocks() {
    PartitionCore::DeselectAll(m_flash_api_p, m_dev_blocks);
    const PartitionCore::PartitionArrays parts = Parts();
    for (u32 p = 0; p < m_NumParts; ++p) {
        if (!IsPartitionUsed(p)) continue;
        if (IsDataPartition(p) || !TableDataFromEnd()) {
            PartitionCore::SelectPartitionData(m_flash_api_p, parts, p);
        } else {
            // The table partition is selected from its end downward.
            for (u32 l = 0; l < m_PartLength[p]; ++l)
                m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, m_PartEnd[p] - l, 1);
        }
    }
    m_flash_api_p->BlockEnableCommit();
}

void BBMgr_MPF_Core::CheckTableCapacity() {
    if (!TwoBitBbt::PageFits(m_dev_blocks, m_page_sz_bytes))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File, "The BB-table entries of this device do not fit in one page.");
}

u32 BBMgr_MPF_Core::TableSignatureOffset() const { return TwoBitBbt::kSigOffset; }

void BBMgr_MPF_Core::MpfAllocMaps() {
    m_BlockMap.Allocate(m_flash_api_p, m_dev_blocks, m_File,
                        PartitionCore::PerDutBlockMap::FILL_IDENTITY, "Malloc is not successful.");
}

// ---------------------------------------------------------------------------
// Translation and mapping

void BBMgr_MPF_Core::BlockNumTranslate(u32 logical, u32* physical) {
    if (logical >= m_dev_blocks)
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, m_File, "Wrong Block # Passed In");
    if (!m_BlockMap.Allocated()) {
        // Before Initialize every block is its own.
        for (int k = 0; k < MAX_SOCKET_NUM; ++k) physical[k] = logical;
        return;
    }
    m_BlockMap.Translate(m_flash_api_p, logical, physical, m_dev_blocks, m_File);
}

u32 BBMgr_MPF_Core::ListedCount(int dut) const {
    u32 n = m_bad_blk_cnt[dut];
    return n > m_blk_bad_max + 1 ? m_blk_bad_max + 1 : n;
}

bool BBMgr_MPF_Core::IsListedBad(int dut, u32 block) const {
    return BadBlockList::Contains(m_bad_blk_table[dut], ListedCount(dut), block);
}

void BBMgr_MPF_Core::MapBlocks() {
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (!m_BlockMap[dut]) continue;
        for (u32 b = 0; b < m_dev_blocks; ++b) m_BlockMap[dut][b] = b;
        for (u32 p = 0; p < MPF_MAX_PARTS; ++p) m_PartBadCnt[dut][p] = 0;
        const BadBlkTable* list = m_bad_blk_table[dut];
        const u32 listed = ListedCount(dut);
        for (u32 p = 0; p < m_NumParts; ++p) {
            if (!IsPartitionUsed(p)) continue;
            m_PartBadCnt[dut][p] =
                BadBlockList::CountInRange(list, listed, m_PartStart[p], m_PartEnd[p]);
            // Every socket's shortage is checked, in a socket or not.
            CheckPartitionBlocks(dut, p);
            if (IsDataPartition(p)) {
                if (m_PartEnd[p] >= m_dev_blocks) ExcErrorMsg(ERR_ASSERT, __LINE__, m_File, m_Texts->assertEnd);
                MapDataPartition(dut, p);
            } else {
                MapTablePartition(dut, p);
            }
        }
    }
}

void BBMgr_MPF_Core::CheckPartitionBlocks(int dut, u32 p) {
    PartitionCore::FailShortPartition(*this, Parts(), p, (u32)dut, m_PartBadCnt[dut][p],
                                      m_Texts->notEnough);
}

void BBMgr_MPF_Core::MapDataPartition(int dut, u32 p) {
    // Fill the partition with good blocks in order from its start. Logical
    // blocks past the last good block of the partition map on past its end
    // without a check: they are not selected for programming (a socket
    // whose selected blocks do not fit has been failed above), and the
    // translation gives no block at or beyond the device end.
    PartitionCore::SkipMapPartition(m_BlockMap[dut], m_PartStart[p], m_PartEnd[p],
                                    m_bad_blk_table[dut], ListedCount(dut));
}

void BBMgr_MPF_Core::MapTablePartition(int dut, u32 p) {
    const u32 D = m_dev_blocks;
    // Logical blocks to place, in this order: the main table D-1, the
    // mirror D-2, then the other blocks the partition selects from its end;
    // each on its own good block, from the partition's end downward.
    s64 t = m_PartEnd[p];
    const s64 lo = m_PartStart[p];
    const u32 len = m_PartLength[p];
    for (u32 i = 0; i < 2 + len; ++i) {
        u32 logical;
        if (i < 2) {
            if (i >= D) break;
            logical = D - 1 - i;
        } else {
            logical = m_PartEnd[p] - (i - 2);
            if (logical + 2 >= D) continue;  // D-1 and D-2 are placed already
        }
        while (t >= lo && IsListedBad(dut, (u32)t)) --t;
        if (t < lo) {
            Post(m_Texts->tooManyBad, (int)m_PartBadCnt[dut][p], (int)p,
                 (int)SocketNumChange(dut + 1));
            FailDut(dut, nullptr, 0x4444, m_PartBadCnt[dut][p]);
            return;
        }
        m_BlockMap[dut][logical] = (u32)t;
        if (i < 2 && logical != (u32)t && (ActiveDUTMaskGet() & (1u << dut)))
            Post(m_Texts->mapped, (int)SocketNumChange(dut + 1), (int)t);
        --t;
    }
}

// ---------------------------------------------------------------------------
// Table read-back

int BBMgr_MPF_Core::BB_InitialHandleBBMark() {
    m_LastTablePage = -1;
    if (m_BBInfo) std::memset(m_BBInfo, 0, m_dev_blocks);
    // A fresh device in a socket whose previous device had a table must not
    // be taken for a reprogrammed one.
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) m_TableFoundBlk[k] = 0;
    m_TableFoundMask = 0;
    return 1;
}

int BBMgr_MPF_Core::BB_TableQueryPage(int index, int& block, int& page) {
    if (index < 0 || index > 3) return 0;
    if ((u32)(4 - index) > m_dev_blocks) return 0;
    block = (int)(m_dev_blocks - 4 + (u32)index);
    page = 0;
    return 1;
}

void BBMgr_MPF_Core::NoteBad(u32 block, void* ctx) {
    BBMgr_MPF_Core* self = static_cast<BBMgr_MPF_Core*>(ctx);
    if (block == self->m_ScanBlock)
        self->OnTableBlockMarkedBad(self->m_ScanDut, block, self->m_ScanIndex);
    else
        self->m_BBInfo[block] |= (u8)(1u << self->m_ScanDut);
}

int BBMgr_MPF_Core::BB_TableAnalyzeResult(int index, u16** data) {
    if (index < 0 || index > 3) return 0;
    OnTableSearch(index);
    if ((u32)(4 - index) > m_dev_blocks || !m_BBInfo) return 1;
    const u32 block = m_dev_blocks - 4 + (u32)index;
    const u16 active = ActiveDUTMaskGet();
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
        if (!(active & (1u << k)) || !data || !data[k] || !m_PageBuf[k]) continue;
        Flexmemcpy(m_PageBuf[k], data[k], 0, 0);
        // The sector codes were computed over the page as programmed.
        const bool trusted = CorrectTablePage(m_PageBuf[k]);
        BBMgr_SwapEndian(m_PageBuf[k], 0, nullptr, 0);
        OnTablePageRead(k, index);
        if (!trusted ||
            !TwoBitBbt::PageHasMainTable(m_PageBuf[k], m_page_sz_bytes, TableSignatureOffset()))
            continue;
        OnTableFound(k, block, index);
        m_ScanDut = k;
        m_ScanBlock = block;
        m_ScanIndex = index;
        TwoBitBbt::PageScanBad(m_PageBuf[k], m_page_sz_bytes, m_mainarea_sz_bytes, m_dev_blocks,
                               &BBMgr_MPF_Core::NoteBad, this, TableInterleaved());
        NoteTableFound(k, block, index);
    }
    return 1;
}

void BBMgr_MPF_Core::NoteTableFound(int dut, u32 block, int index) {
    m_TableFoundBlk[dut] = block;
    m_TableFoundMask |= (u16)(1u << dut);
    m_LastTablePage = index;
}

int BBMgr_MPF_Core::BB_GetBadBlockInfo(u8* info) {
    if (!info || m_LastTablePage == -1 || !m_BBInfo) return 0;
    const u16 active = ActiveDUTMaskGet();
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
        if (!(active & (1u << k)) || (m_TableFoundMask & (1u << k))) continue;
        Post("Fresh and Reprogram devices are mixed %x", m_LastTablePage);
        FailDut(k, nullptr, 1, 0x4242);
    }
    std::memcpy(info, m_BBInfo, m_dev_blocks);
    return 1;
}

// ---------------------------------------------------------------------------
// Printouts and diagnostics

bool BBMgr_MPF_Core::BadBlocksReadNotify() {
    if (BBMgr_Qualcomm::BadBlocksReadNotify()) return true;
    MapBlocks();
    if (!PrintsMaps()) return false;
    const u16 active = ActiveDUTMaskGet();
    for (int dut = MAX_SOCKET_NUM - 1; dut >= 0; --dut) {
        if (!(active & (1u << dut))) continue;
        for (u32 p = 0; p < m_NumParts; ++p) PrintPartitionTable(dut, p);
    }
    for (int dut = MAX_SOCKET_NUM - 1; dut >= 0; --dut) PrintMappedBlocks(dut);
    return false;
}

void BBMgr_MPF_Core::PrintPartitionTable(int dut, u32 p) {
    if (p == 0) Post("Skt P StartB EndB Size BB");
    if (p >= MPF_MAX_PARTS || !IsPartitionUsed(p)) return;
    Post("%3X %1X %4d %4d %4d %4d", (unsigned)SocketNumChange(dut + 1), (unsigned)p,
         (int)m_PartStart[p], (int)m_PartEnd[p], (int)m_PartLength[p], (int)m_PartBadCnt[dut][p]);
}

void BBMgr_MPF_Core::PrintMappedBlocks(int dut) {
    const BadBlkTable* list = m_bad_blk_table[dut];
    if (!list || !m_BlockMap[dut]) return;
    for (u32 i = 0, n = ListedCount(dut); i < n; ++i) {
        const u32 b = list[i].dwBadBlk;
        if (b >= m_dev_blocks) continue;
        if (m_MapNotUsed && m_BlockMap[dut][b] == b)
            Post("SKT:%d, Blocks mapped %d --> Not used", (int)SocketNumChange(dut + 1), (int)b);
        else
            Post("SKT:%d, Blocks mapped %d --> %d", (int)SocketNumChange(dut + 1), (int)b,
                 (int)m_BlockMap[dut][b]);
    }
}

int BBMgr_MPF_Core::GetPreProgBlock(u32 index, u32* physical) {
    (void)index;
    BlockNumTranslate(m_dev_blocks - 1, physical);
    Post(m_Texts->preProgram, (int)(m_dev_blocks - 1));
    return (int)(m_dev_blocks - 1);
}

void BBMgr_MPF_Core::SetTableBlockEnabled(bool enabled) {
    m_flash_api_p->BlockEnableSet(BLK_LIST_ERASE, m_dev_blocks - 1, enabled ? 1 : 0);
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, m_dev_blocks - 1, enabled ? 1 : 0);
    m_flash_api_p->BlockEnableCommit();
}

void BBMgr_MPF_Core::SelfMarkByLevel(int dut, u32 block, int index, const char* disabling,
                                     const char* enabling) {
    if (m_DbgLevel == 0) return;
    const bool enable = m_DbgLevel >= 2;
    Post(enable ? enabling : disabling, (int)SocketNumChange(dut + 1), (int)block, index,
         (unsigned)TwoBitBbt::PageEntryOffset(block));
    SetTableBlockEnabled(enable);
}

void BBMgr_MPF_Core::DeliverTablePages(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                       u8* inactive) {
    Post("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", (int)block, (int)page,
         (int)m_page_sz_bytes, (unsigned)m_BBTEnabled);
    mode = DATA_MODE_PER_DUT;
    const u16 active = ActiveDUTMaskGet();
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
        m_PageBuf.Fill((u32)k, 0xFF);
        const bool built = (active & (1u << k)) != 0;
        if (built) BuildTablePage(k, block);
        data[k] = built || !inactive ? m_PageBuf[k] : inactive;
    }
    if (m_DbgLevel)
        Post("Added BB-TABLE in image.bin %d %d %x %x", (int)block, (int)page, data[0][512],
             data[0][513]);
}

void BBMgr_MPF_Core::OnTableSearch(int index) {
    const u32 block = m_dev_blocks - 4 + (u32)index;
    if (m_DbgLevel && index == 0)
        Post(m_Texts->search, index, (unsigned)block, (unsigned)m_page_size);
    if (m_DbgLevel > 2 && index < 10)
        Post(m_Texts->search, index, (unsigned)block, (unsigned)m_page_size);
}

void BBMgr_MPF_Core::OnTablePageRead(int dut, int index) {
    if (m_DbgLevel <= 1) return;
    const u8* buf = m_PageBuf[dut];
    const bool sig = m_page_sz_bytes > 513;
    Post(m_Texts->hello, dut, (unsigned)(m_dev_blocks - 4 + (u32)index), index,
         (unsigned)m_page_size, (unsigned)ActiveDUTMaskGet(), (unsigned)dut, sig ? buf[512] : 0xFF,
         sig ? buf[513] : 0xFF);
}

void BBMgr_MPF_Core::OnTableFound(int dut, u32 block, int index) {
    if (m_DbgLevel)
        Post("BB-Signature found in device: %d  block: %d  index: %d",
             (int)SocketNumChange(dut + 1), (int)block, index);
}
