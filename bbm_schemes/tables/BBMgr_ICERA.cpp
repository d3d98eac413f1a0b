#include "bbm_schemes/tables/BBMgr_ICERA.h"

#include <cstdio>
#include <cstring>

#include "bbm/BadBlockList.h"
#include "host_link/LM_Phapi.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(152, "BBM ICERA", "..\\BBMgr_ICERA", BBMgr_ICERA)

namespace {
const char* const kFsStartOption[BBMgr_ICERA::kPartitions] = {
    nullptr, "ICERA: Filesystem 2nd Partition Start Block", "ICERA: Filesystem 3rd Partition Start Block",
    "ICERA: Filesystem 4th Partition Start Block", "ICERA: Filesystem 5th Partition Start Block"};
const char* const kFsBlocksOption[BBMgr_ICERA::kPartitions] = {
    "ICERA: Filesystem 1st Partition Blocks", "ICERA: Filesystem 2nd Partition Blocks",
    "ICERA: Filesystem 3rd Partition Blocks", "ICERA: Filesystem 4th Partition Blocks",
    "ICERA: Filesystem 5th Partition Blocks"};
}  // namespace

BBMgr_ICERA::BBMgr_ICERA(BB_SCHEME_CTOR_ARGS)
    : BBMgr_ICERA(BB_SCHEME_CTOR_PASS, Variant{kFile, "BBMgr_ICERA", "No Enough memory allocated\n", 2, false, true}) {}

BBMgr_ICERA::BBMgr_ICERA(BB_SCHEME_CTOR_ARGS, const Variant& variant)
    : BadBlockMgr(BB_SCHEME_CTOR_PASS),
      m_RBAStart(0),
      m_RBABlocks(0),
      m_UBAStart(0),
      m_UBABlocks(0),
      m_LastTablePage(-1),
      m_dwNumHeaderCpy(4),
      m_dwMaxBBallowedWithinHeaderArea(0),
      m_dwBootCodeBlocks(1),
      m_dwBootCodeCopies(4),
      m_dwImageFSStartBlock(16),
      m_FSStart{0, 0, 0, 0, 0},
      m_FSBlocks{0, 0, 0, 0, 0},
      m_FSMaxBB{0, 0, 0, 0, 0},
      m_BootSpareBlocks(0),
      m_Variant(variant) {}

BBMgr_ICERA::~BBMgr_ICERA() {
    ramlog_printf("%s: dtor\n", m_Variant.name);
}

u32 BBMgr_ICERA::NumBlocksProg() const {
    const u32 room = m_dev_blocks - m_blk_bad_max;
    return m_img_blocks < room ? m_img_blocks : room;
}

u32 BBMgr_ICERA::NumBlocksProgGet() { return NumBlocksProg(); }
u32 BBMgr_ICERA::NumBlocksReadGet() { return NumBlocksProg(); }

int BBMgr_ICERA::FindFSPartition(u32 block) const {
    for (u32 i = 0; i < kPartitions; ++i)
        if (InUse(i) && block >= m_FSStart[i] && block - m_FSStart[i] < m_FSBlocks[i]) return (int)i;
    return -1;
}

void BBMgr_ICERA::Initialize() {
    const char* const kFile = m_Variant.file;
    ramlog_printf("%s::Initialize ()\n", m_Variant.name);
    ramlog_printf("m_mainarea_sz_bytes = #%d, m_spare_sz_bytes = #%d, m_page_sz_bytes = #%d\n",
                  (int)m_mainarea_sz_bytes, (int)m_spare_sz_bytes, (int)m_page_sz_bytes);
    BadBlockMgr::Initialize();

    // The bitmap holds one bit per block in the main area; every fragment
    // of the page is whole and its code lies inside the page.
    const u32 fragments = m_page_sz_bytes / kFragmentBytes;
    if ((u64)m_dev_blocks > 8ull * m_mainarea_sz_bytes || m_page_sz_bytes % kFragmentBytes != 0 ||
        fragments == 0 || m_mainarea_sz_bytes + kCodeStride * (fragments - 1) + kCodeOffset + m_Variant.code_bytes > m_page_sz_bytes ||
        m_mainarea_sz_bytes < kChecksumFrom + kChecksumBytes || (m_dev_word_size != 1 && m_dev_word_size != 2))
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, "Page layout not supported by this BBM");

    m_dwNumHeaderCpy = 4;
    m_dwMaxBBallowedWithinHeaderArea = 0;
    m_dwBootCodeBlocks = 1;
    m_dwBootCodeCopies = 4;
    m_dwImageFSStartBlock = 16;
    u32 v = 0;
    if (m_flash_api_p->FeatureValueGet("ICERA: Header Copies", &v)) m_dwNumHeaderCpy = v;
    if (m_flash_api_p->FeatureValueGet("ICERA: Boot Code Blocks", &v)) m_dwBootCodeBlocks = v;
    if (m_flash_api_p->FeatureValueGet("ICERA: Boot Code Copies", &v)) m_dwBootCodeCopies = v;
    if (m_flash_api_p->FeatureValueGet("ICERA: Filesystem Start Block", &v)) m_dwImageFSStartBlock = v;
    if (m_flash_api_p->FeatureValueGet("ICERA: Max BB in Header Area", &v)) m_dwMaxBBallowedWithinHeaderArea = v;
    // No header copy means no table at all: detection would read nothing.
    if (m_dwNumHeaderCpy == 0) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "No header copy set!");
    if (m_dwMaxBBallowedWithinHeaderArea >= m_dwNumHeaderCpy - 1)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Too many BB allowed in header area!");

    const u32 X = NumBlocksProg();
    for (u32 i = 0; i < kPartitions; ++i) {
        u32 start = i == 0 ? m_dwImageFSStartBlock : X;
        if (i > 0 && m_flash_api_p->FeatureValueGet(kFsStartOption[i], &v) && m_FSStart[i - 1] < v && v < X)
            start = v;
        m_FSStart[i] = start;
        // A start at or past the image end leaves the partition empty.
        m_FSBlocks[i] = start < X ? X - start : 0;
        if (m_flash_api_p->FeatureValueGet(kFsBlocksOption[i], &v) && v != 0 && v < m_FSBlocks[i])
            m_FSBlocks[i] = v;
    }
    for (u32 i = 0; i < kPartitions; ++i) {
        m_FSMaxBB[i] = m_blk_bad_max;
        if (!InUse(i)) continue;
        for (u32 k = 0; k < kPartitions; ++k) {
            if (!(m_FSStart[i] < m_FSStart[k] && m_FSStart[k] < X)) continue;
            const s64 room = (s64)m_FSStart[k] - ((s64)m_FSStart[i] + m_FSBlocks[i]);
            if (room < 0) {
                ramlog_printf(
                    "ERROR, current FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n",
                    (int)i, (int)m_FSStart[i], (int)m_FSBlocks[i], (int)room);
                ramlog_printf("ERROR, next FS partition[#%d], start blok = #%d\n", (int)k, (int)m_FSStart[k]);
                BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "FS partition settings overlapped!");
            }
            m_FSMaxBB[i] = (u32)room;
            break;
        }
    }
    const u64 bootEnd = (u64)m_dwNumHeaderCpy + (u64)m_dwBootCodeBlocks * m_dwBootCodeCopies;
    // The boot copies and their spare blocks lie below the file system,
    // which starts on the device.
    if (m_dwImageFSStartBlock < bootEnd || m_dwImageFSStartBlock > m_dev_blocks)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Filesystem start block error");
    m_BootSpareBlocks = m_dwImageFSStartBlock - (u32)bootEnd;

    if (!m_HeaderPage_p.Alloc(m_flash_api_p, m_page_sz_bytes) ||
        !m_BitmapPage_p.Alloc(m_flash_api_p, m_page_sz_bytes) || !m_WorkPage_p.Alloc(m_flash_api_p, m_page_sz_bytes))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, m_Variant.no_memory);

    for (u32 b = m_dwImageFSStartBlock - m_BootSpareBlocks; b < m_dwImageFSStartBlock; ++b)
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    for (u32 b = m_dwImageFSStartBlock; b < X; ++b)
        if (FindFSPartition(b) < 0) m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);

    for (int d = 0; d < MAX_SOCKET_NUM; ++d) m_bad_blk_cnt[d] = 0;
    m_RBAStart = m_dev_blocks - m_blk_bad_max;
    m_RBABlocks = m_blk_bad_max;
    m_UBAStart = 0;
    if (m_dev_blocks < m_img_blocks) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Image blks exceed device blks");
    if (m_UBAStart >= m_dev_blocks) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "UBA area exceeds device size.");
    if (m_dev_blocks < (u64)m_RBAStart + m_RBABlocks)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "RBA area exceeds device size.");
    if (m_RBAStart <= m_UBAStart && m_UBAStart <= (u64)m_RBAStart + m_RBABlocks)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "UBA start block is in RBA area.");
    m_UBABlocks = m_UBAStart < m_RBAStart ? m_img_blocks - m_UBAStart - m_RBABlocks : m_img_blocks - m_UBAStart;
    m_flash_api_p->BlockEnableCommit();

    if (!m_BadBlockInfo_p) m_BadBlockInfo_p.Hold(BBHeapAlloc(m_dev_blocks, 1));
    if (!m_BadBlockInfo_p) BBErrorReport(ERR_ASSERT, __LINE__, kFile, "assert failed: m_BadBlockInfo_p");

    ramlog_printf("%s:\n", m_Variant.name);
    ramlog_printf("m_dwNumHeaderCpy = #%d, m_dwMaxBBallowedWithinHeaderArea = #%d\n", (int)m_dwNumHeaderCpy,
                  (int)m_dwMaxBBallowedWithinHeaderArea);
    ramlog_printf("m_dwBootCodeBlocks = #%d, m_dwBootCodeCopies = #%d, m_dwImageFSStartBlock = #%d\n",
                  (int)m_dwBootCodeBlocks, (int)m_dwBootCodeCopies, (int)m_dwImageFSStartBlock);
    for (u32 i = 0; i < kPartitions; ++i)
        if (InUse(i))
            ramlog_printf("FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n", (int)i,
                          (int)m_FSStart[i], (int)m_FSBlocks[i], (int)m_FSMaxBB[i]);
}

void BBMgr_ICERA::BlockNumTranslate(u32 logical, u32* physical) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = logical;
    if (logical < m_dwNumHeaderCpy) return;  // each header copy stays at its own block
    if (logical < m_dwImageFSStartBlock) {
        BlockNumTranslate_Skip(logical, physical, m_dwNumHeaderCpy);
        return;
    }
    const int i = FindFSPartition(logical);
    BlockNumTranslate_Skip(logical, physical, i >= 0 ? m_FSStart[i] : m_dwImageFSStartBlock);
}

u32 BBMgr_ICERA::CalculateChecksumI4(const u8* data, u32 len) {
    u32 sum = 0;
    for (u32 i = 0; i + 4 <= len; i += 4) sum += data[i + 1] * 65536u + data[i] * 256u + data[i + 2];
    while (sum >> 16) sum = (sum & 0xFFFFu) | (sum >> 16);
    return ~sum;
}

u16 BBMgr_ICERA::mphalnand_ECCCalculate(const u8* data, u32 len) {
    u32 index = 0;
    u8 c = 0;
    for (u32 i = 0; i < len; ++i) {
        c ^= data[i];
        u8 p = data[i];
        p ^= p >> 4;
        p ^= p >> 2;
        p ^= p >> 1;
        if (p & 1) index ^= i;
    }
    auto bit = [&](int k) { return (u32)((c >> k) & 1); };
    const u32 b0 = bit(0) ^ bit(1) ^ bit(5) ^ bit(6) ^ bit(7);
    const u32 b1 = bit(1) ^ bit(3) ^ bit(4) ^ bit(7);
    const u32 b2 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4) ^ bit(6);
    const u32 b3 = bit(0) ^ bit(2) ^ bit(3) ^ bit(5);
    return (u16)(((index & 0x3FFu) << 4) | b0 | b1 << 1 | b2 << 2 | b3 << 3);
}

void BBMgr_ICERA::WritePageCodes(u8* page) {
    for (u32 f = 0; f < m_page_sz_bytes / kFragmentBytes; ++f) {
        u8* at = page + m_mainarea_sz_bytes + kCodeStride * f + kCodeOffset;
        at[0] = at[1] = 0;
        PutLE16(at, mphalnand_ECCCalculate(page + kFragmentBytes * f, kFragmentBytes));
    }
}

bool BBMgr_ICERA::CheckPageCodes(const u8* page, int dut, int index) {
    u8* work = m_WorkPage_p[dut];
    if (work != page) std::memcpy(work, page, m_page_sz_bytes);
    // Each code was computed with its own two bytes 0 and the earlier codes
    // in place, which is how the page now stands but for those two bytes.
    for (u32 f = 0; f < m_page_sz_bytes / kFragmentBytes; ++f) {
        u8* at = work + m_mainarea_sz_bytes + kCodeStride * f + kCodeOffset;
        const u16 stored = GetLE16(at);
        at[0] = at[1] = 0;
        const u16 real = mphalnand_ECCCalculate(work + kFragmentBytes * f, kFragmentBytes);
        PutLE16(at, stored);
        if (real != stored) {
            ramlog_printf("BBMgr_ICERA::BB_TableAnalyzeResult pageindex = #%d\n", index);
            ramlog_printf("dut#%d ecc mismatch while  fragment = 0x%X, ecclocation = #%d offset = #%d\n", dut,
                          (unsigned)f, (int)(m_mainarea_sz_bytes + kCodeStride * f + kCodeOffset),
                          (int)(kFragmentBytes * f));
            ramlog_printf("ecc = 0x%X, realecc = 0x%X\n", (unsigned)stored, (unsigned)real);
            return false;
        }
    }
    return true;
}

void BBMgr_ICERA::ToDeviceLayout(u8* page) {
    if (m_dev_word_size == 2) SwapEndianBuff(page, m_page_sz_bytes);
}

void BBMgr_ICERA::BuildHeaderPage(int d, u32 copy, const u8* image, u8* out) {
    std::memcpy(out, image, m_page_sz_bytes);
    ToDeviceLayout(out);  // to the 8-bit layout
    PutLE32(out + 16, m_dev_blocks);
    PutLE32(out + 20, copy & 0xFF);
    for (u32 k = 0; k < kBootCopiesListed; ++k) {
        const u64 logical = (u64)m_dwNumHeaderCpy + (u64)k * m_dwBootCodeBlocks;
        const u64 p = logical > 0xFFFFFFFFull ? logical : SkipPhysical(d, (u32)logical, m_dwNumHeaderCpy);
        PutLE32(out + 24 + 4 * k, p > 0xFFFFFFFFull ? 0xFFFFFFFFu : (u32)p);
    }
    if (m_Variant.boot_end_field) {
        // The last block of the boot area, as if it held four copies.
        const u64 logical = (u64)m_dwNumHeaderCpy + (u64)kBootCopiesListed * m_dwBootCodeBlocks - 1;
        const u64 p = logical > 0xFFFFFFFFull ? logical : SkipPhysical(d, (u32)logical, m_dwNumHeaderCpy);
        PutLE32(out + 56, p > 0xFFFFFFFFull ? 0xFFFFFFFFu : (u32)p);
    }
    PutLE32(out, CalculateChecksumI4(out + kChecksumFrom, kChecksumBytes));
    WritePageCodes(out);
    ToDeviceLayout(out);
}

void BBMgr_ICERA::BuildBitmapPage(int d, u8* out) {
    std::memset(out, 0x00, m_mainarea_sz_bytes);
    std::memset(out + m_mainarea_sz_bytes, 0xFF, m_page_sz_bytes - m_mainarea_sz_bytes);
    for (u32 j = 0; j < m_bad_blk_cnt[d]; ++j) {
        const u32 b = m_bad_blk_table[d][j].dwBadBlk;
        if (b < m_dev_blocks) out[b / 8] |= (u8)(1u << (b % 8));  // Initialize made room for every block
    }
    WritePageCodes(out);
    ToDeviceLayout(out);
}

void BBMgr_ICERA::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block >= m_dwNumHeaderCpy) return;
    const u8* image = data[0];
    if (page == 0 || page == 1) {
        mode = DATA_MODE_PER_DUT;
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            u8* out = page == 0 ? m_HeaderPage_p[d] : m_BitmapPage_p[d];
            if (page == 0)
                BuildHeaderPage(d, block, image, out);
            else
                BuildBitmapPage(d, out);
            data[d] = out;
        }
    }
    if (m_dwMaxBBallowedWithinHeaderArea == 0) return;
    // A bad header block is not programmed on that DUT, on any page.
    for (int d = 0; d < MAX_SOCKET_NUM; ++d)
        if (BadBlockList::Contains(m_bad_blk_table[d], m_bad_blk_cnt[d], block)) {
            mode = DATA_MODE_PER_DUT;
            data[d] = nullptr;
        }
}

bool BBMgr_ICERA::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool stop = false;
    char text[160];
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const u32 skt = SocketNumChange(d + 1);
        const u32 listed = m_bad_blk_cnt[d];
        const BadBlkTable* list = m_bad_blk_table[d];
        if (m_Variant.listed_max_check && listed > m_blk_bad_max) {
            std::snprintf(text, sizeof text, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          (int)listed, (int)skt, (int)m_blk_bad_max);
            if (FailDut(d, text)) stop = true;
            continue;
        }
        if (stop) continue;
        const u32 header = BadBlockList::CountInRange(list, listed, 0, (u64)m_dwNumHeaderCpy - 1);
        const u32 boot = m_dwImageFSStartBlock > m_dwNumHeaderCpy
                             ? BadBlockList::CountInRange(list, listed, m_dwNumHeaderCpy, (u64)m_dwImageFSStartBlock - 1)
                             : 0;
        if (header > m_dwMaxBBallowedWithinHeaderArea) {
            std::snprintf(text, sizeof text,
                          "There are too many bad blocks(%d) within header copy area on DUT%d, only #%d BB allowed\n",
                          (int)header, (int)skt, (int)m_dwMaxBBallowedWithinHeaderArea);
            if (FailDut(d, text)) stop = true;
            continue;
        }
        if (boot > m_BootSpareBlocks) {
            std::snprintf(text, sizeof text,
                          "There are too many bad blocks(%d) within boot code copy area on DUT%d, only #%d BB allowed\n",
                          (int)boot, (int)skt, (int)m_BootSpareBlocks);
            if (FailDut(d, text)) stop = true;
            continue;
        }
        for (u32 i = 0; i < kPartitions && !stop; ++i) {
            if (!InUse(i)) continue;
            const u64 last = (u64)m_FSStart[i] + m_FSBlocks[i] + m_FSMaxBB[i] - 1;
            const u32 n = BadBlockList::CountInRange(list, listed, m_FSStart[i], last);
            if (n <= m_FSMaxBB[i]) continue;
            std::snprintf(text, sizeof text,
                          "There are too many bad blocks(%d) within FS partition(%d) on DUT%d, only #%d BB allowed\n",
                          (int)n, (int)i, (int)skt, (int)m_FSMaxBB[i]);
            if (FailDut(d, text)) stop = true;
        }
    }
    return stop;
}

int BBMgr_ICERA::BB_InitialHandleBBMark() {
    m_LastTablePage = -1;
    if (m_BadBlockInfo_p) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    return 1;
}

int BBMgr_ICERA::BB_TableQueryPage(int index, int& block, int& page) {
    if (index < 0 || (u32)index >= m_dwNumHeaderCpy) return 0;
    block = index;
    page = 1;
    return 1;
}

int BBMgr_ICERA::BB_TableAnalyzeResult(int index, u16** data) {
    if (index < 0 || (u32)index >= m_dwNumHeaderCpy || !data || !m_BadBlockInfo_p) return 0;
    const u16 active = ActiveDUTMaskGet();
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (!(active & (1u << d))) continue;
        u8* work = m_WorkPage_p[d];
        if (!data[d] || !work) return 0;
        BBTable_Flexmemcpy(work, data[d], 0, 0);
        BBMgr_SwapEndian(work, 0, nullptr, 0);  // to the 8-bit layout
        if (!CheckPageCodes(work, d, index)) {
            m_flash_api_p->EvtLogPost("BB_TableAnalyzeResult ECC mismatch!\n");
            return 0;
        }
        // Bits past the device's last block mean nothing.
        for (u32 b = 0; b < m_dev_blocks; ++b)
            if ((work[b / 8] >> (b % 8)) & 1) m_BadBlockInfo_p[b] |= (u8)(1u << d);
    }
    m_LastTablePage = index;
    return 1;
}

int BBMgr_ICERA::BB_GetBadBlockInfo(u8* bad_block_info) {
    if (!bad_block_info || !m_BadBlockInfo_p || m_LastTablePage < 0 ||
        (u32)m_LastTablePage + 1 != m_dwNumHeaderCpy)
        return 0;
    std::memcpy(bad_block_info, m_BadBlockInfo_p, m_dev_blocks);
    return 1;
}
