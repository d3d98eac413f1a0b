#include "bbm_schemes/tables/BBMgr_MixedStyleMPF.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "bbm/BadBlockList.h"
#include "bbm_schemes/common/PartitionCore.h"
#include "bbm_schemes/tables/TwoBitBbt.h"
#include "host_link/LM_Phapi.h"
#include "platform/loader.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(156, "Mixed style Multiple Partition", "..\\BBMgr_MixedStyleMPF",
                       BBMgr_MixedStyleMPF)

namespace {
const u8 kSigMain[4] = {'B', 'b', 't', '0'};
const u8 kSigMirror[4] = {'1', 't', 'b', 'B'};
// Spare bytes of a sector (from its byte 512).
const u32 kSigSpare = 2;
const u32 kParitySpare = 6;

// The blank-check answer, decided once per loaded module: 0 not asked yet,
// 1 false, 2 true.
int g_DisturbBlankCheck = 0;

bool ProgramOrVerify(FlashProgAPI* api) {
    const int* op = api->CurrentOpGet();
    return op && (*op == 3 || *op == 10);
}
}  // namespace

void BBMgr_MixedStyleMPF::ResetModuleState() { g_DisturbBlankCheck = 0; }
// A load starts with no answer.
static const LmLoadState kBlankCheckAtLoad(&BBMgr_MixedStyleMPF::ResetModuleState);

BBMgr_MixedStyleMPF::BBMgr_MixedStyleMPF(BB_SCHEME_CTOR_ARGS)
    : BadBlockMgr(BB_SCHEME_CTOR_PASS),
      m_BBTablepages(0),
      m_BBTablepagesPerBlock(0),
      m_MaxTablePage{-1, -1, -1, -1},
      m_MapBlock(-1),
      m_MarkLocation(0),
      m_bbmarkmask(0),
      m_SwapBlock0(0) {
    for (u32 i = 0; i < MAX_PARTS; ++i) {
        m_PartDataStart[i] = m_PartStart[i] = m_PartEnd[i] = UNUSED;
        m_PartLength[i] = 0;
        m_PartStyle[i] = 1;
        m_PartMaxBB[i] = UNUSED;
        m_PartNoPad[i] = 0;
    }
}

BBMgr_MixedStyleMPF::~BBMgr_MixedStyleMPF() {
    ramlog_printf("BBMgr_MixedStyleMPF: dtor\n");
}

// ---------------------------------------------------------------------------
// Partitions

bool BBMgr_MixedStyleMPF::IsPartitionUsed(u32 i) const {
    return i < MAX_PARTS && m_PartStart[i] != UNUSED && m_PartLength[i] != 0 && m_PartLength[i] != UNUSED;
}

u32 BBMgr_MixedStyleMPF::FindPartition(u32 block) const {
    for (u32 i = 0; i < MAX_PARTS; ++i) {
        if (!IsPartitionUsed(i)) continue;
        const u32 s = m_PartStart[i], e = m_PartEnd[i], len = m_PartLength[i];
        if (m_PartStyle[i] == 2) {
            // The last Length blocks of the partition (all of it when the
            // Length is its size, also for a partition that starts at 0).
            if (s <= block && block <= e && (u64)block + len > e) return i;
            continue;
        }
        // The image's blocks of the partition: [data start, + length), each
        // placed at block + start - data start, which must stay inside the
        // partition.
        const u32 ds = m_PartDataStart[i];
        if (block < ds || block - ds >= len) continue;
        const u64 placed = (u64)block - ds + s;
        if (placed <= e) return i;
    }
    return NO_PART;
}

u32 BBMgr_MixedStyleMPF::FirstMapPartition() const {
    for (u32 i = 0; i < MAX_PARTS; ++i)
        if (IsPartitionUsed(i) && (m_PartStyle[i] == 2 || m_PartStyle[i] == 3)) return i;
    return NO_PART;
}

bool BBMgr_MixedStyleMPF::ListHas(int d, u32 block) const {
    return BadBlockList::Contains(m_bad_blk_table[d], m_bad_blk_cnt[d], block);
}

void BBMgr_MixedStyleMPF::Initialize() {
    BadBlockMgr::Initialize();
    m_MapBlock = -1;
    m_SwapBlock0 = 0;
    if (!m_PageBuf.Alloc(m_flash_api_p, m_page_sz_bytes))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "No Enough memory allocated\n");
    if (!m_SwapPage && !m_SwapPage.Take(m_flash_api_p, m_page_sz_bytes)) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "No Enough memory allocated\n");

    char name[64];
    for (u32 n = 1; n <= MAX_PARTS; ++n) {
        const u32 i = n - 1;
        u32 v = 0, attr = 0;
        std::snprintf(name, sizeof name, "QMP Partition %u Start", (unsigned)n);
        m_PartStart[i] = m_flash_api_p->FeatureValueGet(name, &v) ? v : UNUSED;
        m_PartDataStart[i] = m_PartStart[i];
        std::snprintf(name, sizeof name, "QMP Partition %u End", (unsigned)n);
        m_PartEnd[i] = m_flash_api_p->FeatureValueGet(name, &v) ? v : UNUSED;
        std::snprintf(name, sizeof name, "QMP Partition %u Length", (unsigned)n);
        m_PartLength[i] = m_flash_api_p->FeatureValueGet(name, &v) ? v : 0;

        std::snprintf(name, sizeof name, "QMP Partition %u Attribute", (unsigned)n);
        const bool hasAttr = m_flash_api_p->FeatureValueGet(name, &attr) != 0;
        // The attribute: style in bits 0-6, no padding in bit 7 (a low byte
        // of 0xFF sets neither), the bad-block limit in the upper 16 bits
        // (0xFFFF: none). An explicit Style or maxBB option takes
        // precedence over the attribute's field.
        const bool attrStyle = hasAttr && (attr & 0xFF) != 0xFF;
        m_PartNoPad[i] = attrStyle && (attr & 0x80) ? 1 : 0;
        std::snprintf(name, sizeof name, "QMP Partition %u Style", (unsigned)n);
        if (m_flash_api_p->FeatureValueGet(name, &v))
            m_PartStyle[i] = v;
        else
            m_PartStyle[i] = attrStyle ? (attr & 0x7F) : 1;

        std::snprintf(name, sizeof name, "QMP Partition %u maxBB", (unsigned)n);
        const u32 s = m_PartStart[i], e = m_PartEnd[i], len = m_PartLength[i];
        if (m_flash_api_p->FeatureValueGet(name, &v))
            m_PartMaxBB[i] = v;
        else if (hasAttr && (attr >> 16) != 0xFFFF)
            m_PartMaxBB[i] = attr >> 16;
        else if (m_PartStyle[i] == 0)
            m_PartMaxBB[i] = e - s;
        else if (m_PartStyle[i] == 3)
            m_PartMaxBB[i] = e == s ? 0 : e - s - 1;
        else
            m_PartMaxBB[i] = e - s - len + 1;
    }

    // Each partition with a start: the start inside the device, its data
    // inside the device and inside the partition (a Length of 0xFFFFFFFF is
    // no way to leave a partition unused).
    u32 size[MAX_PARTS];
    const PartitionCore::PartitionArrays parts = {m_PartStart, m_PartEnd, m_PartLength, size,
                                                  MAX_PARTS};
    for (u32 i = 0; i < MAX_PARTS; ++i) {
        size[i] = m_PartEnd[i] - m_PartStart[i] + 1;
        if (m_PartStart[i] != UNUSED)
            PartitionCore::CheckPartitionRange(m_flash_api_p, parts, i, m_dev_blocks, kFile);
    }

    // No padding: the image holds no filler for the unused tail of such a
    // partition, so the data of every partition above it starts earlier.
    for (u32 j = 0; j < MAX_PARTS; ++j) {
        if (!IsPartitionUsed(j) || !m_PartNoPad[j]) continue;
        const u32 tail = m_PartEnd[j] - m_PartStart[j] - m_PartLength[j] + 1;
        for (u32 k = 0; k < MAX_PARTS; ++k)
            if (IsPartitionUsed(k) && m_PartStart[k] > m_PartStart[j]) m_PartDataStart[k] -= tail;
    }

    char line[200];
    for (u32 i = 0; i < MAX_PARTS; ++i) {
        if (!IsPartitionUsed(i)) continue;
        // The inclusive end must lie inside the device.
        if (m_PartEnd[i] != UNUSED && m_PartEnd[i] >= m_dev_blocks)
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Partition End Address exceeds device size.");
        // A reverse-skip map partition skips down from its end and keeps its
        // table pages in its last blocks: without an end they would be read
        // back from outside the device.
        if (m_PartStyle[i] == 2 && m_PartEnd[i] == UNUSED)
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile,
                          "Partition End Address is not set for a BB map skip partition.");
        int n = std::snprintf(line, sizeof line, "Partition#%d: ", (int)i);
        n += std::snprintf(line + n, sizeof line - n, "start = 0x%X, end = 0x%X, length = 0x%X, (datafile start = #%d) ",
                           (unsigned)m_PartStart[i], (unsigned)m_PartEnd[i], (unsigned)m_PartLength[i],
                           (int)m_PartDataStart[i]);
        if (m_PartNoPad[i]) n += std::snprintf(line + n, sizeof line - n, "NO PADDING ");
        std::snprintf(line + n, sizeof line - n, "style = 0x%X, maxBB = #%d [IN BLOCK]\n", (unsigned)m_PartStyle[i],
                      (int)m_PartMaxBB[i]);
        m_flash_api_p->EvtLogPost(line);
    }
    m_flash_api_p->EvtLogPost(
        "style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not supportted!\n");

    // Blocks outside every partition are not programmed; every block of a
    // map partition is.
    const u32 blocks = NumBlocksProgGet();
    bool changed = false;
    u32 placed = 0;
    for (u32 b = 0; b < blocks; ++b) {
        const u32 i = FindPartition(b);
        if (i == NO_PART) {
            m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
            changed = true;
            continue;
        }
        ++placed;
        if (m_PartStyle[i] == 2 || m_PartStyle[i] == 3) {
            m_MapBlock = (int)b;
            m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 1);
            changed = true;
        }
    }
    PartitionCore::RefuseLayoutWithoutImage(m_flash_api_p, placed, m_img_blocks, kFile);
    if (changed) m_flash_api_p->BlockEnableCommit();
    // Block 0 changes places with the map block only when it is image data
    // of a partition itself.
    m_SwapBlock0 = (m_MapBlock >= 0 && FindPartition(0) != NO_PART) ? 1 : 0;

    if (!m_BadBlockInfo_p && !m_BadBlockInfo_p.Take(m_flash_api_p, m_dev_blocks)) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: m_BadBlockInfo_p");

    m_bbmarkmask = 0xFF00;
    m_MarkLocation = (m_page_sz_bytes / SECTOR_BYTES) * SECTOR_BYTES - 15;
    if (m_dev_word_size == 2)
        m_flash_api_p->EvtLogPost(
            "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping "
            "function under 16bit mode.\n");

    const u32 perPage = 4 * m_mainarea_sz_bytes;
    m_BBTablepagesPerBlock = perPage ? (int)((m_dev_blocks + perPage - 1) / perPage) : 0;
    const u32 first = FirstMapPartition();
    m_BBTablepages = first == NO_PART ? 0 : m_BBTablepagesPerBlock * (int)m_PartLength[first];

    std::snprintf(line, sizeof line, "BB Mark Location = #%d, m_bbmarkmask = 0x%X\n",
                  (int)((s32)(m_MarkLocation - m_mainarea_sz_words) / (s32)m_dev_word_size), (unsigned)m_bbmarkmask);
    m_flash_api_p->EvtLogPost(line);
}

u32 BBMgr_MixedStyleMPF::NumBlocksProgGet() { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }

u32 BBMgr_MixedStyleMPF::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_MixedStyleMPF::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) {
    // A block in no partition is not read.
    if (FindPartition(block) == NO_PART) {
        data = nullptr;
        return;
    }
    BadBlockMgr::PageDataGetRead(block, page, data, info);
}

bool BBMgr_MixedStyleMPF::SwapActive() { return m_SwapBlock0 && ProgramOrVerify(m_flash_api_p); }

// ---------------------------------------------------------------------------
// Translation

void BBMgr_MixedStyleMPF::Skip_Rev(u32 block, u32* out, u32 end) {
    const u16 active = ActiveDUTMaskGet();
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const BadBlkTable* list = m_bad_blk_table[d];
        const u32 listed = list ? m_bad_blk_cnt[d] : 0;
        s64 c = block, r = end;
        for (u32 round = 0; round <= listed + 1; ++round) {
            u32 j = 0;
            for (u32 i = 0; i < listed; ++i)
                if ((s64)list[i].dwBadBlk >= c && (s64)list[i].dwBadBlk <= r) ++j;
            if (j == 0) break;
            r = c - 1;
            c -= j;
            if (c < 0) break;
        }
        out[d] = c < 0 ? 0xFFFFFFFFu : (u32)c;
        if (out[d] >= m_dev_blocks && (active & (1u << d)))
            BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    }
}

void BBMgr_MixedStyleMPF::BlockNumTranslate(u32 block, u32* out) {
    if (SwapActive()) {
        if (block == 0)
            block = (u32)m_MapBlock;
        else if (block == (u32)m_MapBlock)
            block = 0;
    }
    const u32 i = FindPartition(block);
    if (i == NO_PART) {
        // No partition holds the block: no socket has a physical block for
        // it (a read passes it by). Selected for programming, its data
        // would be lost.
        if (m_flash_api_p->BlockEnableGet(BLK_LIST_PROGRAM, block))
            BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) out[d] = UNUSED;
        return;
    }
    const u32 e = block + m_PartStart[i] - m_PartDataStart[i];
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) out[d] = e;
    switch (m_PartStyle[i]) {
        case 0:
        case 3: break;
        case 1: BlockNumTranslate_Skip(e, out, m_PartStart[i]); break;
        case 2: Skip_Rev(e, out, m_PartEnd[i]); break;
        default: BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Pages

void BBMgr_MixedStyleMPF::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                      ImagePageInfo& info) {
    mode = DATA_MODE_COMMON;
    if (SwapActive() && (block == 0 || block == (u32)m_MapBlock) && page < m_pages_per_block) {
        u32 imagePage;
        if (block == 0) {
            block = (u32)m_MapBlock;
            imagePage = page + block * m_pages_per_block;
        } else {
            block = 0;
            imagePage = page;
        }
        u8* dst = m_SwapPage;
        const u64 off = (u64)imagePage * m_page_sz_bytes;
        if (off > 0xFFFFFFFFull || m_flash_api_p->ImageBufGet((u32)off, &dst, m_page_sz_bytes) != m_page_sz_bytes)
            BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_SwapPage;
    } else {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
    }

    const u32 i = FindPartition(block);
    if (i == NO_PART) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    const u32 e = block + m_PartStart[i] - m_PartDataStart[i];
    const u32 style = m_PartStyle[i];
    if (style == 0 || style == 3) {
        for (int d = 0; d < MAX_SOCKET_NUM; ++d)
            if (ListHas(d, e)) {
                mode = DATA_MODE_PER_DUT;
                data[d] = nullptr;
            }
    }
    // Table pages: the first pages whose blocks lie below the device end.
    if ((style == 2 || style == 3) && (u64)page * m_mainarea_sz_bytes * 4 < m_dev_blocks) {
        mode = DATA_MODE_PER_DUT;
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            if (!data[d]) continue;
            BuildTablePage(d, page, e, data[d]);
            data[d] = m_PageBuf[d];
        }
    }
}

void BBMgr_MixedStyleMPF::BuildTablePage(int d, u32 page, u32 e, u8* src) {
    u8* buf = m_PageBuf[d];
    std::memcpy(buf, src, m_page_sz_bytes);
    BBMgr_SwapEndian(buf, 0, nullptr, 0);
    if (m_page_sz_bytes >= SECTOR_DATA + kSigSpare + 4)
        std::memcpy(buf + SECTOR_DATA + kSigSpare, e + 1 == m_dev_blocks ? kSigMain : kSigMirror, 4);
    const u32 sectors = m_page_sz_bytes / SECTOR_BYTES;
    const BadBlkTable* list = m_bad_blk_table[d];
    const u32 listed = list ? m_bad_blk_cnt[d] : 0;
    for (u32 s = 0; s < sectors; ++s) {
        u8* sec = buf + SECTOR_BYTES * s;
        u8* spare = sec + SECTOR_DATA;
        std::memset(sec, 0xFF, SECTOR_DATA);
        if (s == 1) spare[0] = 0x01;
        const u64 G = (u64)SECTOR_BLOCKS * s + (u64)page * m_mainarea_sz_bytes * 4;
        if (G <= m_dev_blocks)
            for (u32 k = 0; k < listed; ++k) {
                const u32 b = list[k].dwBadBlk;
                if (b >= G && b < G + SECTOR_BLOCKS) TwoBitBbt::SetBad(sec, (u32)(b - G));
            }
        m_Rs10.Parity(sec, spare + kParitySpare);
    }
    BBMgr_SwapEndian(buf, 0, nullptr, 0);
}

// ---------------------------------------------------------------------------
// Bad blocks

bool BBMgr_MixedStyleMPF::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        u32 count[MAX_PARTS] = {0};
        const BadBlkTable* list = m_bad_blk_table[d];
        for (u32 k = 0; list && k < m_bad_blk_cnt[d]; ++k) {
            const u32 b = list[k].dwBadBlk;
            for (u32 j = 0; j < MAX_PARTS; ++j)
                if (IsPartitionUsed(j) && m_PartStart[j] <= b && b <= m_PartEnd[j]) {
                    ++count[j];
                    break;
                }
        }
        for (u32 j = 0; j < MAX_PARTS; ++j) {
            if (!IsPartitionUsed(j) || count[j] <= m_PartMaxBB[j]) continue;
            char text[160];
            std::snprintf(text, sizeof text,
                          "There are too many bad blocks(%d) in partition#%d on DUT%d, only #%d BB allowed\n",
                          (int)count[j], (int)j, d, (int)m_PartMaxBB[j]);
            if (FailDut(d, text, 1, 0, AlgorithmTypes::BADBLOCK)) return true;
        }
    }
    return false;
}

bool BBMgr_MixedStyleMPF::BBMDisturbBlankCheck() {
    if (g_DisturbBlankCheck == 0) {
        bool inPlace = false;
        for (u32 i = 0; i < MAX_PARTS; ++i)
            if (IsPartitionUsed(i) && (m_PartStyle[i] == 0 || m_PartStyle[i] == 3)) inPlace = true;
        g_DisturbBlankCheck = inPlace ? 2 : 1;
    }
    return g_DisturbBlankCheck == 2;
}

int BBMgr_MixedStyleMPF::BB_QueryStyle() { return FirstMapPartition() == NO_PART ? BBMARK_DEFAULT : BBMARK_TABLE; }

int BBMgr_MixedStyleMPF::BB_InitialHandleBBMark() {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) m_MaxTablePage[d] = -1;
    if (m_BadBlockInfo_p) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    return 1;
}

int BBMgr_MixedStyleMPF::BB_TableGetNumPages() { return m_BBTablepages; }

int BBMgr_MixedStyleMPF::BB_TableQueryPage(int q, int& block, int& page) {
    if (q < 0 || q >= m_BBTablepages || m_BBTablepagesPerBlock <= 0) return 0;
    const u32 i = FirstMapPartition();
    if (i == NO_PART) return 0;
    page = q % m_BBTablepagesPerBlock;
    const int a = q / m_BBTablepagesPerBlock;
    if (m_PartStyle[i] == 3)
        block = (int)m_PartStart[i] + a;
    else
        block = (int)m_PartEnd[i] + a - m_BBTablepages / m_BBTablepagesPerBlock + 1;
    return 1;
}

int BBMgr_MixedStyleMPF::BB_TableAnalyzeResult(int q, u16** results) {
    if (q < 0 || q >= m_BBTablepages || !m_BadBlockInfo_p) return 0;
    const u16 active = ActiveDUTMaskGet();
    const u32 p = (u32)(q % m_BBTablepagesPerBlock);
    const u32 sectors = m_page_sz_bytes / SECTOR_BYTES;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (!(active & (1u << d)) || !results || !results[d]) continue;
        u8* buf = m_PageBuf[d];
        std::memset(buf, 0xFF, m_page_sz_bytes);
        BBTable_Flexmemcpy(buf, results[d], 0, 0);
        BBMgr_SwapEndian(buf, 0, nullptr, 0);
        bool ok = true;
        for (u32 s = 0; s < sectors && ok; ++s) {
            const u64 G = (u64)SECTOR_BLOCKS * s + (u64)p * m_mainarea_sz_bytes * 4;
            if (G > m_dev_blocks) break;
            u8* sec = buf + SECTOR_BYTES * s;
            u8* spare = sec + SECTOR_DATA;
            // The writer signs sector 0 only; every examined sector carries
            // its parity.
            if (s == 0 && std::memcmp(spare + kSigSpare, kSigMain, 4) != 0 &&
                std::memcmp(spare + kSigSpare, kSigMirror, 4) != 0) {
                ramlog_printf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n");
                ok = false;
                break;
            }
            // One wrong symbol per sector is corrected; more make the
            // page no table for this DUT.
            if (m_Rs10.Correct(sec, spare + kParitySpare) == ReedSolomon10::RS_UNCORRECTABLE) {
                ramlog_printf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n");
                ok = false;
                break;
            }
            for (u32 n = 0; n < SECTOR_DATA; ++n) {
                if (sec[n] == 0xFF) continue;
                for (u32 k = 0; k < 4; ++k) {
                    if (((sec[n] >> (2 * k)) & 3) == 3) continue;
                    const u64 b = G + 4 * n + k;
                    if (b < m_dev_blocks) m_BadBlockInfo_p[b] |= (u8)(1u << d);
                }
            }
        }
        if (ok && (int)p > m_MaxTablePage[d]) m_MaxTablePage[d] = (int)p;
    }
    return 1;
}

int BBMgr_MixedStyleMPF::BB_GetBadBlockInfo(u8* dst) {
    if (!dst || !m_BadBlockInfo_p) return 0;
    const u16 active = ActiveDUTMaskGet();
    for (int d = 0; d < MAX_SOCKET_NUM; ++d)
        if ((active & (1u << d)) && m_MaxTablePage[d] < m_BBTablepagesPerBlock - 1) return 0;
    std::memcpy(dst, m_BadBlockInfo_p, m_dev_blocks);
    return 1;
}
