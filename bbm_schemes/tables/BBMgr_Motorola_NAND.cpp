#include "bbm_schemes/tables/BBMgr_Motorola_NAND.h"

#include <cstring>

#include "bbm/BadBlockList.h"
#include "bbm_schemes/tables/ReplaceTableCore.h"
#include "bbm_schemes/tables/TwoBitBbt.h"
#include "ecc/Hamming.h"
#include "host_link/LM_Phapi.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(174, "Motorola NAND", "..\\BBMgr_Motorola_NAND", BBMgr_Motorola_NAND)

using namespace ReplaceTableCore;

namespace {
const u32 kTableBlocks = 5;
const u32 kMaxDeviceBlocks = 8192;
const u32 kCodeSpareOffset = 40;
const u32 kMarkEntries = 64;
const char* const kMarkValid = "Special BB Mark Valid";
const char* const kMarkOffset = "Bad Block Marker Offset";
const char* const kMarkMasks = "Bad Block Mark Masks";
}  // namespace

const char BBMgr_Motorola_NAND::BBM1_MARKER[5] = "m1Bb";
const char BBMgr_Motorola_NAND::BBM0_MARKER[5] = "bB0m";
const char BBMgr_Motorola_NAND::BBT1_MARKER[5] = "t1Bb";
const char BBMgr_Motorola_NAND::BBT0_MARKER[5] = "bB0t";
const char BBMgr_Motorola_NAND::NFI_MARKER[5] = "fN0i";

BBMgr_Motorola_NAND::BBMgr_Motorola_NAND(BB_SCHEME_CTOR_ARGS)
    : BadBlockMgr(BB_SCHEME_CTOR_PASS),
      m_BBTPages(0),
      m_MarkerLen(4),
      m_AreaTop(0),
      m_BBMPages(0),
      m_SpecialMark_p(nullptr),
      m_Mapped{0, 0, 0, 0} {}

BBMgr_Motorola_NAND::~BBMgr_Motorola_NAND() {
    ramlog_printf("BBMgr_Motorola_NAND: dtor\n");
}

void BBMgr_Motorola_NAND::Initialize() {
    BadBlockMgr::Initialize();
    const u32 D = m_dev_blocks, M = m_blk_bad_max, main = m_page_size * m_dev_word_size;
    // Every sector's code must fit the spare area from byte 40, the 16-bit
    // layout codes sectors in pairs.
    const u32 sectorBytes = m_dev_word_size == 2 ? 1024 : 512;
    if (main == 0 || main % sectorBytes != 0 || kCodeSpareOffset + 3 * (main / 512) > m_spare_sz_bytes)
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile,
                      "The spare area has no room for the table pages' sector codes");
    m_BBTPages = (D + 4 * main - 1) / (4 * main);
    // One 16-bit entry per block: every entry needs a page, so never fewer
    // than 2D / main rounded up.
    u32 bbm = 2 * D / main;
    if (bbm < 1024 && m_page_size > 512) ++bbm;
    const u32 whole = (2 * D + main - 1) / main;
    m_BBMPages = bbm > whole ? bbm : whole;
    m_AreaTop = D - M - 1;

    if (!m_BlankPage_p) m_BlankPage_p.Hold(BBHeapAlloc(m_page_sz_bytes, 1));
    if (!m_BlankPage_p) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Unable to allocate Blank Page memory");
    std::memset(m_BlankPage_p, 0xFF, m_page_sz_bytes);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (!m_BBM_p[d]) m_BBM_p[d].Hold(BBHeapAlloc(m_BBMPages, m_page_sz_bytes));
        if (!m_BBM_p[d]) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Unable to allocate BBM table memory");
        if (!m_BBT_p[d]) m_BBT_p[d].Hold(BBHeapAlloc(m_BBTPages, m_page_sz_bytes));
        if (!m_BBT_p[d]) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Unable to allocate BBT table memory");
        m_Mapped[d] = 0;
    }

    if (D < m_img_blocks) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Image blks exceed device blks");
    // Logical blocks from B on have no place: the image must fill the
    // device, and leave room for the area and the five table blocks.
    if (m_img_blocks < D)
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "Image blks must equal device blks");
    if (D < M + kTableBlocks + 1)
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile,
                      "Too few blocks for the replacement area and the table blocks");
    if (m_BBMPages > m_pages_per_block || m_BBTPages > m_pages_per_block)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "BBM table is larger than one block");

    if (m_SpecialMark_p) return;
    u32 valid = 0, offset = 0, masks = 0;
    if (!m_flash_api_p->FeatureValueGet(kMarkValid, &valid)) valid = 0;
    if (!m_flash_api_p->FeatureValueGet(kMarkOffset, &offset)) offset = 0;
    if (!m_flash_api_p->FeatureValueGet(kMarkMasks, &masks)) masks = 0;
    const u32 units = m_spare_sz_words < kMarkEntries - 1 ? m_spare_sz_words : kMarkEntries - 1;
    if (valid && offset >= units)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "the value of 'Bad Block Marker Offset' is over range!");
    if (m_data_width != 8 && m_data_width != 16)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
    if (!m_SpecialMarkMem.Take(m_flash_api_p, kMarkEntries * sizeof(u16)))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "No Enough memory allocated\n");
    u16* a = static_cast<u16*>(m_SpecialMarkMem.get());
    for (u32 i = 0; i < kMarkEntries; ++i) a[i] = 0;
    a[kMarkEntries - 1] = 15;
    if (m_data_width == 8) {
        a[0] = 3;
        if (m_page_size == 512) a[5] = 3;
        if (valid) a[offset] = 3;
    } else {
        a[0] = 1;
        if (m_page_size == 256) a[5] = 1;
        if (valid) {
            a[offset] = 1;
            if (masks == 1 || masks == 2) {
                const u16 code = masks == 1 ? 3 : 5;
                a[0] = code;
                a[offset] = code;
                if (m_page_size == 256) a[5] = code;
            }
        }
    }
    m_SpecialMark_p = a;
}

u32 BBMgr_Motorola_NAND::NumBlocksProgGet() {
    return BlocksBelowReserve(m_img_blocks, m_dev_blocks, m_blk_bad_max);
}

u32 BBMgr_Motorola_NAND::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_Motorola_NAND::BadBlocksReadNotify() {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) m_Mapped[d] = 0;
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop) {
        const u32 B = m_img_blocks - m_blk_bad_max;
        if (B > 4)
            for (u32 b = B - kTableBlocks; b < B; ++b) m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 1);
        // The blocks above the area are erased, not programmed.
        for (u32 i = m_dev_blocks - m_blk_bad_max; i < m_dev_blocks; ++i) {
            m_flash_api_p->BlockEnableSet(BLK_LIST_ERASE, i, 1);
            m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, i, 0);
        }
        MapTableGenerate();
    }
    m_flash_api_p->BlockEnableCommit();
    return stop;
}

void BBMgr_Motorola_NAND::MapTableGenerate() {
    if (m_dev_blocks > kMaxDeviceBlocks)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "BBM table is larger than one block");
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        std::memset(m_BBM_p[d], 0xFF, (size_t)m_BBMPages * m_page_sz_bytes);
        std::memset(m_BBT_p[d], 0xFF, (size_t)m_BBTPages * m_page_sz_bytes);
        BadBlkTable* list = m_bad_blk_table[d];
        for (u32 j = 0; j < m_bad_blk_cnt[d]; ++j) {
            const u32 e = list[j].dwBadBlk;
            UPDATE_BBT(e, m_BBT_p[d]);
            if (e + 6 <= m_dev_blocks - m_blk_bad_max) {
                const u32 r = FindReplacement(e, j, d);
                list[j].dwReplaceBlk = r;
                UPDATE_BBM(e, m_BBM_p[d], r);
            }
        }
        m_Mapped[d] = m_bad_blk_cnt[d];
    }
}

u32 BBMgr_Motorola_NAND::FindReplacement(u32 block, u32 index, int dut) {
    (void)block;
    // The (index + 1)-th good block from the area's start; the area holds
    // M + 5 blocks and the list at most M records.
    const u64 r = SkipPhysical(dut, AreaStart() + index, AreaStart());
    if (r >= m_dev_blocks) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Bad BBT table");
    return (u32)r;
}

void BBMgr_Motorola_NAND::UPDATE_BBT(u32 block, u8* buffer) {
    const u32 main = m_page_size * m_dev_word_size;
    const u32 page = block / (4 * main);
    if (page >= m_BBTPages) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Bad BBT table");
    // A 16-bit part keeps eight blocks per bus word, the first four in its
    // low byte: the byte order of the 8-bit layout with each pair exchanged.
    u32 byte = (block / 4) % main;
    if (m_dev_word_size == 2) byte ^= 1;
    buffer[(size_t)page * m_page_sz_bytes + byte] &= TwoBitBbt::m_saBBMark[block % 4];
}

void BBMgr_Motorola_NAND::UPDATE_BBM(u32 block, u8* buffer, u32 replacement) {
    const u32 main = m_page_size * m_dev_word_size;
    const u32 page = 2 * block / main;
    if (page >= m_BBMPages) return;
    FieldOrder order;
    if (!DeviceWordOrder(m_dev_word_size, &order)) return;
    FieldWriter w(buffer + (size_t)page * m_page_sz_bytes, main, order);
    w.Put16(2 * block % main, (u16)(replacement - AreaStart()));
}

void BBMgr_Motorola_NAND::InsertTableMarker(u32 block, u8* buffer) {
    const u32 B = m_img_blocks - m_blk_bad_max;
    const char* const markers[kTableBlocks] = {NFI_MARKER, BBT0_MARKER, BBT1_MARKER, BBM0_MARKER, BBM1_MARKER};
    const u32 main = m_page_size * m_dev_word_size;
    buffer[main + 1] = 0;
    std::memcpy(buffer + m_page_sz_bytes - m_MarkerLen, markers[block - (B - kTableBlocks)], m_MarkerLen);
}

void BBMgr_Motorola_NAND::ECC_Hamming_3BYTE(const u8* data, u8* out, int type) {
    const u32 sw = (u32)NANDCalcSwEcc(data, 512);
    const u32 o = sw & 0xFFFu, e = (sw >> 12) & 0xFFFu;
    u8 b0 = (u8)e, b1 = (u8)o;
    if (type == 2) {
        b0 = (u8)((b0 & ~0x08u) | (o & 0x08u));
        b1 = (u8)((b1 & ~0x08u) | (e & 0x08u));
    }
    out[0] = b0;
    out[1] = b1;
    out[2] = (u8)(((o >> 8) << 4) | (e >> 8));
}

void BBMgr_Motorola_NAND::SectorCodes(u8* page) {
    const u32 main = m_page_size * m_dev_word_size;
    u8* spare = page + main + kCodeSpareOffset;
    if (m_dev_word_size == 1) {
        for (u32 s = 0; s < main / 512; ++s) ECC_Hamming_3BYTE(page + 512 * s, spare + 3 * s, 1);
        return;
    }
    for (u32 s = 0; s + 1 < main / 512; s += 2) {
        u8 t[6];
        ECC_Hamming_3BYTE(page + 512 * s, t, 2);
        ECC_Hamming_3BYTE(page + 512 * (s + 1), t + 3, 2);
        const u8 order[6] = {t[1], t[0], t[3], t[2], t[5], t[4]};
        std::memcpy(spare + 3 * s, order, 6);
    }
}

void BBMgr_Motorola_NAND::BlockNumTranslate(u32 logical, u32* physical) {
    const u32 first = TableBlocksStart(), B = first + kTableBlocks;
    const u16 active = ActiveDUTMaskGet();
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const BadBlkTable* list = m_bad_blk_table[d];
        const u32 valid = ValidRecords(m_Mapped[d], m_bad_blk_cnt[d]);
        if (logical < first) {
            // Records whose replacement this detection set (null: the
            // records' own).
            physical[d] = ReplaceListTranslate(list, valid, nullptr, logical);
            continue;
        }
        if (logical >= B) continue;  // refused at set-up: no such block
        // The (k + 1)-th good block counting down from the device's top.
        const s64 top = BadBlockList::SkipDownTarget(list, m_bad_blk_cnt[d], m_dev_blocks, logical - first + 1);
        const u32 p = top < 0 ? 0xFFFFFFFFu : (u32)top;
        if (p == 0xFFFFFFFFu && (active & (1u << d))) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
        physical[d] = p;
    }
}

void BBMgr_Motorola_NAND::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                      ImagePageInfo& info) {
    const u32 first = TableBlocksStart();
    if (block < first || block >= first + kTableBlocks) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    const bool bbm = block >= first + 3;
    const u32 pages = bbm ? m_BBMPages : m_BBTPages;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (page >= pages) {
            data[d] = m_BlankPage_p;
            continue;
        }
        u8* buf = (bbm ? m_BBM_p[d] : m_BBT_p[d]) + (size_t)page * m_page_sz_bytes;
        SectorCodes(buf);
        if (page == 0) InsertTableMarker(block, buf);
        data[d] = buf;
    }
}
