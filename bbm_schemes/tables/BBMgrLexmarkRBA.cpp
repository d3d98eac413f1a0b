#include "bbm_schemes/tables/BBMgrLexmarkRBA.h"

#include <cstdio>
#include <cstring>

#include "bbm/BadBlockList.h"
#include "ecc/CRC16.h"
#include "ecc/Hamming.h"
#include "host_link/LM_Phapi.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(222, "Lexmark RBA style", "..\\BBMgr_Lexmark_RBA", BBMgrLexmarkRBA)

using namespace ReplaceTableCore;

namespace {
const u32 kSector = 512;
}  // namespace

const char* const BBMgrLexmarkRBA::m_spec_func_mfr_id = "Lex: Manufactory ID";
const char* const BBMgrLexmarkRBA::m_spec_func_dev_id = "Lex: Device ID";
const char* const BBMgrLexmarkRBA::m_spec_func_reserved_blocks = "Lex: Number of Reserved blocks";
const char* const BBMgrLexmarkRBA::m_spec_func_next_reserved = "Lex: Next Block of Reserved Area";
const char* const BBMgrLexmarkRBA::m_spec_func_swap_mode = "Lex: Data Swap Mode";
const char* const BBMgrLexmarkRBA::m_spec_func_max_error_bits = "Max Error Bits Per Block";
const char* const BBMgrLexmarkRBA::m_spec_func_no_err_start = "No Error Bits Area: Start Block";
const char* const BBMgrLexmarkRBA::m_spec_func_no_err_blocks = "No Error Bits Area: Num Blocks";

BBMgrLexmarkRBA::BBMgrLexmarkRBA(BB_SCHEME_CTOR_ARGS)
    : BadBlockMgr(BB_SCHEME_CTOR_PASS),
      m_ReservedBlocks(m_blk_bad_max),
      m_ReservedTop(m_dev_blocks),
      m_DataSwapMode(2),
      m_ManufacturerId(255),
      m_DeviceId(255),
      m_TablePosMain(0),
      m_TablePosRaw(0),
      m_TableRead{-1, -1, -1, -1},
      m_MaxErrorBits(-1),
      m_NoErrStart(0),
      m_NoErrBlocks(0),
      m_ReplaceValid{0, 0, 0, 0},
      m_TableBuilt{0, 0, 0, 0} {
    ramlog_printf("BBMgrLexmarkRBA: ctor\n");
}

BBMgrLexmarkRBA::~BBMgrLexmarkRBA() { ramlog_printf("BBMgrLexmarkRBA: dtor\n"); }

bool BBMgrLexmarkRBA::TableLayout(u32* page, u32* offset, u32* spare) const {
    if (m_mainarea_sz_bytes == 512) {
        *page = 30;
        *offset = 0;
        *spare = 512;
        return true;
    }
    if (m_mainarea_sz_bytes == 2048) {
        *page = 63;
        *offset = 1024;
        *spare = 2080;
        return true;
    }
    return false;
}

u32 BBMgrLexmarkRBA::MaxEntries() const {
    return m_ReservedBlocks < m_blk_bad_max ? m_ReservedBlocks : m_blk_bad_max;
}

void BBMgrLexmarkRBA::Initialize() {
    BadBlockMgr::Initialize();

    u32 v = 0;
    if (!m_flash_api_p->FeatureValueGet(m_spec_func_mfr_id, &v))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Missed Special Feature 'Lex: Manufactory ID'");
    m_ManufacturerId = v;
    if (!m_flash_api_p->FeatureValueGet(m_spec_func_dev_id, &v))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Missed Special Feature 'Lex: Device ID'");
    m_DeviceId = v;
    if (!m_flash_api_p->FeatureValueGet(m_spec_func_reserved_blocks, &v))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile,
                      "Missed Special Feature 'Lex: Number of Reserved blocks'");
    m_ReservedBlocks = v;
    if (m_dev_blocks < m_ReservedBlocks)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile,
                      "the value of 'Lex: Number of Reserved blocks' is over range!");

    m_ReservedTop = m_dev_blocks;
    if (m_flash_api_p->FeatureValueGet(m_spec_func_next_reserved, &v)) m_ReservedTop = v;
    // The replacements [top - reserved, top) must lie inside the device and
    // above every image block, or they would overwrite image data.
    if (!ReserveFits(m_ReservedTop, m_ReservedBlocks, m_dev_blocks, NumBlocksProgGet()))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile,
                      "the value of 'Lex: Next Block of Reserved Area' is over range!");
    m_DataSwapMode = 2;
    if (m_flash_api_p->FeatureValueGet(m_spec_func_swap_mode, &v)) m_DataSwapMode = v;

    char line[100];
    m_MaxErrorBits = -1;
    if (m_flash_api_p->FeatureValueGet(m_spec_func_max_error_bits, &v)) {
        m_MaxErrorBits = (int)v;
        std::snprintf(line, sizeof line, "Only #%d error-bits allowed at maximum per block\n", m_MaxErrorBits);
        MgrLogMsg(line, 0);
    }
    m_NoErrStart = 0;
    m_NoErrBlocks = 0;
    const bool haveStart = m_flash_api_p->FeatureValueGet(m_spec_func_no_err_start, &v);
    if (haveStart) m_NoErrStart = v;
    const bool haveCount = m_flash_api_p->FeatureValueGet(m_spec_func_no_err_blocks, &v);
    if (haveCount) m_NoErrBlocks = v;
    if (haveStart || haveCount) {
        std::snprintf(line, sizeof line, "#%d Block(s) from #%d DO NOT allow error-bits\n", (int)m_NoErrBlocks,
                      (int)m_NoErrStart);
        MgrLogMsg(line, 0);
    }

    u32 tablePage = 0, tableOffset = 0, spare = 0;
    if (!TableLayout(&tablePage, &tableOffset, &spare) || tablePage >= m_pages_per_block ||
        spare + kSpareGroupBytes > m_page_sz_bytes)
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile,
                      "Only 512 or 2048 bytes main area supported by this BBM");
    m_TablePosMain = tablePage * m_mainarea_sz_bytes + tableOffset;
    m_TablePosRaw = tablePage * m_page_sz_bytes + tableOffset;
    // The longest list must fit the remap page from its entry offset and
    // the coded sector of the table page.
    if ((u64)kEntriesAt + 4ull * MaxEntries() > m_page_sz_bytes || 4ull * MaxEntries() > kSector)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "No Enough space for the BB table\n");

    for (u32 b = m_dev_blocks - m_ReservedBlocks; b < m_dev_blocks; ++b)
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    m_flash_api_p->BlockEnableCommit();

    // A later set-up with a larger reserve needs larger arrays.
    if (!AllocReplacements(m_Replace_p, m_flash_api_p, m_ReservedBlocks))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "No Enough memory allocated\n");
    if (!m_RemapPage_p.Alloc(m_flash_api_p, m_page_sz_bytes) ||
        !m_PageBuf_p.Alloc(m_flash_api_p, m_page_sz_bytes))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "No Enough memory allocated\n");
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        m_ReplaceValid[d] = 0;
        m_TableBuilt[d] = 0;
    }
    if (!m_BadBlockInfo_p && !m_BadBlockInfo_p.Take(m_flash_api_p, m_dev_blocks))
        BBErrorReport(ERR_ASSERT, __LINE__, kFile, "assert failed: m_BadBlockInfo_p");
}

u32 BBMgrLexmarkRBA::NumBlocksProgGet() {
    return BlocksBelowReserve(m_img_blocks, m_dev_blocks, m_ReservedBlocks);
}

u32 BBMgrLexmarkRBA::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgrLexmarkRBA::BlockNumTranslate(u32 logical, u32* physical) {
    BlockNumTranslate(logical, physical, 0);
}

void BBMgrLexmarkRBA::BlockNumTranslate(u32 logical, u32* physical, u32 start) {
    (void)start;
    TranslateThroughReplacements(*this, m_ReplaceValid, m_Replace_p, logical, physical, true, kFile);
}

void BBMgrLexmarkRBA::PutField(u8* at, u32 v) const {
    if (m_DataSwapMode == 2) {
        PutLE32(at, v);
    } else if (m_DataSwapMode == 1) {
        PutLE16(at, (u16)(v >> 16));
        PutLE16(at + 2, (u16)v);
    } else {
        PutBE32(at, v);
    }
}

void BBMgrLexmarkRBA::GetEntry(const u8* at, u32* bad, u32* replacement) const {
    if (m_DataSwapMode == 2) {
        *replacement = GetLE16(at);
        *bad = GetLE16(at + 2);
    } else if (m_DataSwapMode == 1) {
        *bad = GetLE16(at);
        *replacement = GetLE16(at + 2);
    } else {
        *bad = GetBE16(at);
        *replacement = GetBE16(at + 2);
    }
}

bool BBMgrLexmarkRBA::BadBlocksReadNotify() {
    // Replacements and tables of earlier devices no longer hold.
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        m_ReplaceValid[d] = 0;
        m_TableBuilt[d] = 0;
    }
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool stop = false;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const u32 listed = m_bad_blk_cnt[d];
        if (m_ReservedBlocks < listed) {
            char text[120];
            std::snprintf(text, sizeof text, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          (int)listed, (int)SocketNumChange(d + 1), (int)m_ReservedBlocks);
            if (FailDut(d, text)) stop = true;
            continue;
        }
        // The r-th lowest listed block goes to top - r; blocks listed in
        // the reserved area are not passed over.
        const BadBlkTable* list = m_bad_blk_table[d];
        for (u32 j = 0; j < listed; ++j)
            m_Replace_p[d][j] = m_ReservedTop - BadBlockList::CountInRange(list, listed, 0, list[j].dwBadBlk);
        m_ReplaceValid[d] = listed;
        BuildRemapPage(d);
        m_TableBuilt[d] = 1;
    }
    return stop;
}

void BBMgrLexmarkRBA::BuildRemapPage(int d) {
    m_RemapPage_p.Fill(d, 0xFF);
    u8* pg = m_RemapPage_p[d];
    PutField(pg + kIdAt, (m_ManufacturerId & 0xFF) + 256 * (m_DeviceId & 0xFF));
    PutField(pg + kBlockWordsAt, m_mainarea_sz_words * m_pages_per_block);
    PutField(pg + kDeviceWordsAt, m_dev_blocks * m_mainarea_sz_words * m_pages_per_block);
    PutField(pg + kBadMaxAt, m_blk_bad_max);
    PutField(pg + kTablePosAt, m_TablePosMain & 0x00FFFFFFu);
    PutField(pg + kMainBytesAt, m_mainarea_sz_bytes);
    // Initialize made room for the longest list.
    const BadBlkTable* list = m_bad_blk_table[d];
    for (u32 j = 0; j < m_ReplaceValid[d]; ++j)
        PutField(pg + kEntriesAt + 4 * j, m_Replace_p[d][j] + 65536u * list[j].dwBadBlk);
}

namespace {
// The code input: the sector with the bytes of every 4-byte group reversed.
void ReorderSector(const u8* sector, u8* out) {
    for (u32 i = 0; i < kSector; ++i) out[i] = sector[(i & ~3u) | (3 - (i & 3))];
}
}  // namespace

void BBMgrLexmarkRBA::WriteSpareGroup(const u8* sector, u8* group) {
    u8 in[kSector];
    ReorderSector(sector, in);
    u32 ecc = 0;
    u8 crc = 0;
    GenerateECCandCRC_512(in, &ecc, &crc);
    group[0] = 0x00;
    for (u32 i = 1; i < 4; ++i) group[i] = crc;
    for (u32 c = 0; c < 3; ++c) PutLE32(group + 4 + 4 * c, ecc);
}

bool BBMgrLexmarkRBA::CheckSpareGroup(u8* sector, const u8* group) {
    if (group[0] != 0x00 || group[1] != group[2] || group[1] != group[3]) return false;
    const u32 ecc = GetLE32(group + 4);
    if (ecc != GetLE32(group + 8) || ecc != GetLE32(group + 12) || (ecc & 0xF000F000u) != 0) return false;
    u8 in[kSector];
    ReorderSector(sector, in);
    const u32 stored = ((ecc >> 16) << 12) | (ecc & 0xFFFu);
    const int r = NANDCorrectSwEcc(in, kSector, stored);
    if (r != LC_CLEAN && r != LC_DATA_CORRECTED) return false;
    // The CRC byte must agree with the (corrected) sector.
    u32 check = 0;
    u8 crc = 0;
    GenerateECCandCRC_512(in, &check, &crc);
    if (crc != group[1]) return false;
    if (r == LC_DATA_CORRECTED) ReorderSector(in, sector);  // the reorder is its own inverse
    return true;
}

void BBMgrLexmarkRBA::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                  ImagePageInfo& info) {
    if (block >= NumBlocksProgGet() || page >= m_pages_per_block)
        BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    mode = DATA_MODE_COMMON;
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    u32 tablePage = 0, tableOffset = 0, spare = 0;
    if (block != 0 || !TableLayout(&tablePage, &tableOffset, &spare)) return;
    if (page != 0 && page != tablePage) return;

    mode = DATA_MODE_PER_DUT;
    const u8* image = data[0];
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        u8* buf = m_PageBuf_p[d];
        // A socket without a table this power-up gets no page.
        if (!buf || !m_TableBuilt[d]) {
            data[d] = nullptr;
            continue;
        }
        std::memcpy(buf, image, m_page_sz_bytes);
        const u8* remap = m_RemapPage_p[d];
        u32 sectorAt = 0, groupAt = m_mainarea_sz_bytes;
        if (page == 0) {
            std::memcpy(buf + kIdAt, remap + kIdAt, 12);
            std::memcpy(buf + kBadMaxAt, remap + kBadMaxAt, 8);
            std::memcpy(buf + kMainBytesAt, remap + kMainBytesAt, 4);
        } else {
            std::memcpy(buf + tableOffset, remap + kEntriesAt, 4 * m_ReplaceValid[d]);
            sectorAt = tableOffset;
            groupAt = spare;
        }
        WriteSpareGroup(buf + sectorAt, buf + groupAt);
        data[d] = buf;
    }
}

void BBMgrLexmarkRBA::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) {
    BadBlockMgr::PageDataGetRead(block, page, data, info);
}

int BBMgrLexmarkRBA::BB_InitialHandleBBMark() {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) m_TableRead[d] = -1;
    if (BadBlockInfo()) std::memset(BadBlockInfo(), 0, m_dev_blocks);
    return 1;
}

int BBMgrLexmarkRBA::BB_TableQueryPage(int index, int& block, int& page) {
    u32 tablePage = 0, tableOffset = 0, spare = 0;
    if (index != 0 || !TableLayout(&tablePage, &tableOffset, &spare)) return 0;
    block = 0;
    page = (int)tablePage;
    return 1;
}

int BBMgrLexmarkRBA::BB_TableAnalyzeResult(int index, u16** data) {
    u32 tablePage = 0, tableOffset = 0, spare = 0;
    if (index != 0 || !data || !BadBlockInfo() || !TableLayout(&tablePage, &tableOffset, &spare)) return 0;
    const u16 active = ActiveDUTMaskGet();
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (!(active & (1u << d)) || !data[d] || !m_RemapPage_p[d]) continue;
        u8* pg = m_RemapPage_p[d];
        m_RemapPage_p.Fill(d, 0xFF);
        // The page in the device's byte layout: the bytes as the writer
        // placed them, on a 16-bit bus too.
        BBTable_Flexmemcpy(pg, data[d], 0, 0);
        if (!CheckSpareGroup(pg + tableOffset, pg + spare)) continue;
        const u32 n = MaxEntries();
        for (u32 j = 0; j < n; ++j) {
            u32 bad = 0, replacement = 0;
            GetEntry(pg + tableOffset + 4 * j, &bad, &replacement);
            if (bad == 0xFFFF || bad >= m_dev_blocks) continue;
            BadBlockInfo()[bad] |= (u8)(1u << d);
        }
        m_TableRead[d] = 0;
    }
    return 1;
}

int BBMgrLexmarkRBA::BB_GetBadBlockInfo(u8* bad_block_info) {
    if (!bad_block_info || !BadBlockInfo()) return 0;
    const u16 active = ActiveDUTMaskGet();
    for (int d = 0; d < MAX_SOCKET_NUM; ++d)
        if ((active & (1u << d)) && m_TableRead[d] == -1) return 0;
    std::memcpy(bad_block_info, BadBlockInfo(), m_dev_blocks);
    return 1;
}

int BBMgrLexmarkRBA::ErrorBitsAllowedPerSector(int block) {
    if (block >= 0 && (u32)block >= m_NoErrStart && (u32)block - m_NoErrStart < m_NoErrBlocks) return 0;
    return -1;
}

int BBMgrLexmarkRBA::TotallyErrorBitsAllowedInBlock(int block) {
    (void)block;
    return m_MaxErrorBits;
}
