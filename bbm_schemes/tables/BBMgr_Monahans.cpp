#include "bbm_schemes/tables/BBMgr_Monahans.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "ecc/BCH.h"
#include "ecc/Hamming.h"
#include "host_link/LM_Phapi.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(108, "Monahans BBM", "..\\BBMgr_Monahans", BBMgr_Monahans)

using namespace ReplaceTableCore;

namespace {
// Spare bytes of the table page's code: 40 + 6 x sector.
const u32 kCodeSpareOffset = 40;
const u32 kCodeBytes = 6;
// Pages of block 0 before the table page that the force-fill option leaves
// erased: the last 24 pages of the block but the table page.
const u32 kForceFillPages = 24;
const u16 kSignature = 0x524E;  // 'N' 'R' read as a little-endian word
}  // namespace

const char* const BBMgr_Monahans::m_spec_func_reserved_blocks = "MON: Number of Reserved blocks";
const char* const BBMgr_Monahans::m_spec_func_force_fill_ff =
    "MON: Force filling FF to reserved bad block tables";
const char* const BBMgr_Monahans::m_spec_func_next_reserved = "MON: Next Block of Reserved Area";

BBMgr_Monahans::BBMgr_Monahans(BB_SCHEME_CTOR_ARGS)
    : BBMgr_Monahans(BB_SCHEME_CTOR_PASS, "BBMgr_Monahans", kFile) {}

BBMgr_Monahans::BBMgr_Monahans(BB_SCHEME_CTOR_ARGS, const char* class_name, const char* file)
    : BadBlockMgr(BB_SCHEME_CTOR_PASS),
      m_ReservedBlocks(16),
      m_ReservedTop(dev_blocks),
      m_UpdateEcc(0),
      m_ForceFillFF(0),
      m_ReplaceValid{0, 0, 0, 0},
      m_TableBuilt{0, 0, 0, 0},
      m_ClassName(class_name),
      m_File(file),
      m_UnsupportedBusFails(0) {
}

BBMgr_Monahans::~BBMgr_Monahans() {
    ramlog_printf("%s: dtor\n", m_ClassName);
}

void BBMgr_Monahans::Initialize() {
    ramlog_printf("%s::Initialize () m_dev_word_size = #%dByte\n", m_ClassName, (int)m_dev_word_size);
    BadBlockMgr::Initialize();

    if (m_spare_sz_words * m_dev_word_size != 64)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File,
                      "Only Large page devices supportted by this BBM now");

    ReadReserveOptions();

    // The top reserved blocks are neither programmed, verified nor
    // blank-checked.
    for (u32 b = m_dev_blocks - m_ReservedBlocks; b < m_dev_blocks; ++b)
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    m_flash_api_p->BlockEnableCommit();

    // A later Initialize with a larger reserve needs larger arrays.
    if (!AllocReplacements(m_Replace_p, m_flash_api_p, m_ReservedBlocks))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File, "No Enough memory allocated\n");
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        m_ReplaceValid[d] = 0;
        m_TableBuilt[d] = 0;
    }
    if (!m_TablePage_p.Alloc(m_flash_api_p, m_dev_word_size * (m_page_size + m_spare_sz_words)))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File, "No Enough memory allocated\n");
}

void BBMgr_Monahans::ReadReservedCount(const char* option, const char* missing, const char* over) {
    u32 v = 0;
    if (!m_flash_api_p->FeatureValueGet(option, &v)) BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File, missing);
    m_ReservedBlocks = v;
    if (m_dev_blocks < m_ReservedBlocks) BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File, over);
    if (4ull * m_ReservedBlocks + 4 >= (u64)m_page_size * m_dev_word_size)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File, "No Enough space for the BB table\n");
    ramlog_printf("Number of Reserved blocks=#%d\n", (int)m_ReservedBlocks);
}

void BBMgr_Monahans::ReadReserveOptions() {
    ReadReservedCount(m_spec_func_reserved_blocks, "Missed Special Feature 'MON: Number of Reserved blocks'",
                      "the value of 'MON: Number of Reserved blocks' is over range!");
    u32 v = 0;
    m_UpdateEcc = 0;
    if (m_flash_api_p->FeatureValueGet(m_spec_func_spare_area_type, &v) && v != 0) {
        m_UpdateEcc = 1;
        ramlog_printf("Need to Update ECC field\n");
    }
    ReadCodeOptions();

    m_ForceFillFF = 0;
    if (m_flash_api_p->FeatureValueGet(m_spec_func_force_fill_ff, &v) && v == 1) m_ForceFillFF = 1;

    m_ReservedTop = m_dev_blocks;
    if (m_flash_api_p->FeatureValueGet(m_spec_func_next_reserved, &v)) m_ReservedTop = v;
    // The reserved area [top - reserved, top) must lie inside the device
    // and above every image block, or replacements would overwrite image
    // data or leave the device.
    if (!ReserveFits(m_ReservedTop, m_ReservedBlocks, m_dev_blocks, NumBlocksProgGet()))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File,
                      "the value of 'MON: Next Block of Reserved Area' is over range!");
}

bool BBMgr_Monahans::AreaFits(u32 first) {
    return (u64)first + m_ReservedBlocks <= m_dev_blocks && first >= NumBlocksProgGet();
}

void BBMgr_Monahans::AssignReplacements(int d, u32 listed) {
    RankReplaceTopDown(m_bad_blk_table[d], listed, m_ReservedTop, m_Replace_p[d]);
}

u32 BBMgr_Monahans::NumBlocksProgGet() {
    return BlocksBelowReserve(m_img_blocks, m_dev_blocks, m_ReservedBlocks);
}

u32 BBMgr_Monahans::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Monahans::BlockNumTranslate(u32 logical, u32* physical) {
    BlockNumTranslate(logical, physical, 0);
}

void BBMgr_Monahans::BlockNumTranslate(u32 logical, u32* physical, u32 start) {
    (void)start;
    // Only the replacements computed for the present devices count.
    TranslateThroughReplacements(*this, m_ReplaceValid, m_Replace_p, logical, physical, false, m_File);
}

void BBMgr_Monahans::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                 ImagePageInfo& info) {
    if (block >= NumBlocksProgGet() || page >= m_pages_per_block)
        BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, m_File, nullptr);
    mode = DATA_MODE_COMMON;
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block != 0) return;

    const u32 last = m_pages_per_block - 1;
    if (page == last) {
        mode = DATA_MODE_PER_DUT;
        const u32 keep = 4 + 4 * m_ReservedBlocks;
        const u8* image = data[0];
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            u8* buf = m_TablePage_p[d];
            // A socket without a table this power-up gets no page.
            if (!buf || !m_TableBuilt[d]) {
                data[d] = nullptr;
                continue;
            }
            if (keep < m_TablePage_p.Bytes())
                std::memcpy(buf + keep, image + keep, m_TablePage_p.Bytes() - keep);
            if (m_UpdateEcc) TableSpareCode(buf);
            data[d] = buf;
        }
        return;
    }
    const u32 first = m_pages_per_block > kForceFillPages ? m_pages_per_block - kForceFillPages : 0;
    if (page >= first && m_ForceFillFF)
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = nullptr;
}

void BBMgr_Monahans::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) {
    BadBlockMgr::PageDataGetRead(block, page, data, info);
}

bool BBMgr_Monahans::BadBlocksReadNotify() {
    // Replacements and tables of earlier devices no longer hold.
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        m_ReplaceValid[d] = 0;
        m_TableBuilt[d] = 0;
    }
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool stop = false;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        m_ReplaceValid[d] = 0;
        m_TableBuilt[d] = 0;
        m_TablePage_p.Fill(d, 0xFF);
        const u32 listed = m_bad_blk_cnt[d];
        if (m_ReservedBlocks < listed) {
            char text[120];
            std::snprintf(text, sizeof text,
                          "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", (int)listed,
                          (int)SocketNumChange(d + 1), (int)m_ReservedBlocks);
            if (FailDut(d, text)) stop = true;
            continue;  // no replacements, no table
        }
        AssignReplacements(d, listed);
        m_ReplaceValid[d] = listed;
        BuildTable(d);
        m_TableBuilt[d] = 1;
    }
    return stop;
}

void BBMgr_Monahans::BuildTable(int d) {
    u8* buf = m_TablePage_p[d];
    const u32 listed = m_ReplaceValid[d];
    const BadBlkTable* list = m_bad_blk_table[d];
    const u32 reserveStart = m_ReservedTop - m_ReservedBlocks;
    FieldOrder order;
    if (!DeviceWordOrder(m_dev_word_size, &order)) {
        // No word layout for this bus: header and entries stay 0xFF.
        if (m_UnsupportedBusFails) BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File, "Not Supportted A\n");
        ramlog_printf("Not Supportted A\n");
        return;
    }
    FieldWriter w(buf, m_TablePage_p.Bytes(), order);
    w.Put16(0, kSignature);
    w.Put16(2, (u16)listed);
    for (u32 j = 0; j < listed; ++j) {
        const u32 off = 4 + 4 * j;
        w.Put16(off, (u16)list[j].dwBadBlk);
        // A bad block inside the reserved area has no replacement entry.
        const bool inReserve = list[j].dwBadBlk >= reserveStart;
        w.Put16(off + 2, inReserve ? (u16)0xFFFF : (u16)m_Replace_p[d][j]);
    }
}

void BBMgr_Monahans::StoreSectorCode(u8* page, u32 sector, const u8* code, bool swap) {
    const u32 off = kCodeSpareOffset + kCodeBytes * sector;
    if (off + kCodeBytes > m_spare_sz_bytes) return;
    u8* dst = page + m_mainarea_sz_bytes + off;
    for (u32 i = 0; i < kCodeBytes; ++i) dst[i] = code[swap ? (i ^ 1) : i];
}

void BBMgr_Monahans::TableSpareCode(u8* page) {
    for (u32 s = 0; s < m_mainarea_sz_bytes / 512; ++s) {
        u8 e[kCodeBytes];
        ECC_Monahans_6BYTE(page + 512 * s, e, (u8)m_dev_word_size);
        StoreSectorCode(page, s, e, m_dev_word_size == 2);
    }
}

void BBMgr_Monahans::StoreBootRomCode(u8* page, bool swap_data) {
    const u32 covered = 2080;
    if (m_page_sz_bytes < covered || m_mainarea_sz_bytes + 62 > m_page_sz_bytes) return;
    u8 code[30];
    const bool x16 = m_dev_word_size == 2;
    if (x16 && swap_data) {
        u8 copy[covered];
        std::memcpy(copy, page, covered);
        SwapEndianBuff(copy, covered);
        CalBootRomEcc(copy, code);
    } else {
        CalBootRomEcc(page, code);
    }
    u8* spare = page + m_mainarea_sz_bytes;
    for (u32 k = 0; k < 30; ++k) spare[32 + k] = x16 ? code[(28 - (k & ~1u)) + (k & 1u)] : code[29 - k];
}

void BBMgr_Monahans::ClearSectorSpares(u8* page) {
    FieldWriter w(page + m_mainarea_sz_bytes, m_spare_sz_bytes, FIELD_LSB_FIRST);
    for (u32 j = 0; j < m_mainarea_sz_bytes / 512; ++j) w.Fill(16 * j + 8, 16 * j + 16, 0xFF);
}
