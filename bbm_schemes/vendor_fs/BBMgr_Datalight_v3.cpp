// "Datalight FlashFX Pro 3.0" (see BBMgr_Datalight_v3.h).
#include "bbm_schemes/vendor_fs/BBMgr_Datalight_v3.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "bbm_schemes/vendor_fs/FlashFxBmp.h"
#include "bbm/BadBlockList.h"
#include "ecc/EccInternal.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(76, "Datalight FlashFX Pro 3.0", "..\\BBMgr_Datalight_v3",
                       BBMgrDatalight_v3)

namespace {

// Fewest reserve blocks with room for the two BMP copies: the copy pair is
// taken among the reserve entries 0 .. R - 2.
const u32 kMinReserve = 3;
}  // namespace

// ---- object ----

BBMgrDatalight_v3::BBMgrDatalight_v3(BB_SCHEME_CTOR_ARGS)
    : BadBlockMgr(BB_SCHEME_CTOR_PASS),
      m_RBAStartBlk(0),
      m_RBABlocks(0),
      m_UBAStartBlk(0),
      m_BMPStartBlk(0),
      m_PageBufBytes(0),
      m_SpecialBBMark() {
    for (int d = 0; d < MAX_SOCKET_NUM; d++) m_BMPPhyBlock[d] = 0;
}

BBMgrDatalight_v3::~BBMgrDatalight_v3() {
    ramlog_printf("BBMgrDatalight_v3: dtor\n");
    FreeBuffers();
}

void BBMgrDatalight_v3::FreeBuffers() {
    for (int d = 0; d < MAX_SOCKET_NUM; d++)
        for (int c = 0; c < 2; c++) m_BMPBuffer[d][c].Free();
    m_BlankPage.Free();
}

// ---- set-up ----

void BBMgrDatalight_v3::CheckReserve(u32 reserve) {
    char line[128];
    const u32 rbaStart = m_dev_blocks - reserve;
    const u32 ubaStart = 0;
    if (m_img_blocks > m_dev_blocks) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Image blks exceed device blks");
    if (ubaStart >= m_dev_blocks) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "UBA area exceeds device size.");
    if (reserve > m_dev_blocks || (u64)rbaStart + reserve > m_dev_blocks)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "RBA area exceeds device size.");
    if (ubaStart >= rbaStart && (u64)rbaStart + reserve >= ubaStart)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "UBA start block is in RBA area.");
    // The reserve must hold the copy pair, and every reserve block must have
    // its entry in the block map.
    if (reserve < kMinReserve) {
        std::snprintf(line, sizeof line,
                      "Device of %u blocks has %u reserved blocks, at least %u needed for the BMP copies",
                      (unsigned)m_dev_blocks, (unsigned)reserve, (unsigned)kMinReserve);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }
    const u32 entries = FlashFxBmp::MapEntries(m_mainarea_sz_bytes);
    if (reserve > entries) {
        std::snprintf(line, sizeof line, "Reserved area of %u blocks exceeds the %u entries of the block map",
                      (unsigned)reserve, (unsigned)entries);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }
    // The BMP copies follow the image less the reserve; an image smaller
    // than the reserve leaves no place for them.
    if (m_img_blocks < reserve + ubaStart) {
        std::snprintf(line, sizeof line, "Image blks (%u) fewer than reserved blks (%u)", (unsigned)m_img_blocks,
                      (unsigned)(reserve + ubaStart));
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }
}

void BBMgrDatalight_v3::ReserveSetUp(u32 reserve) {
    for (int d = 0; d < MAX_SOCKET_NUM; d++) m_bad_blk_cnt[d] = 0;

    m_PageBufBytes = (m_mainarea_sz_words + m_spare_sz_words) * m_dev_word_size;
    FreeBuffers();
    for (int d = 0; d < MAX_SOCKET_NUM; d++)
        for (int c = 0; c < 2; c++) {
            m_BMPBuffer[d][c].Hold(BBAlloc(m_PageBufBytes, 1, "the BMP page buffers", __LINE__, kFile));
            std::memset(m_BMPBuffer[d][c], 0xFF, m_PageBufBytes);
        }
    m_BlankPage.Hold(BBAlloc(m_PageBufBytes, 1, "the blank page", __LINE__, kFile));
    std::memset(m_BlankPage, 0xFF, m_PageBufBytes);

    CheckReserve(reserve);
    m_RBAStartBlk = m_dev_blocks - reserve;
    m_RBABlocks = reserve;
    m_UBAStartBlk = 0;

    m_BMPStartBlk = m_UBAStartBlk < m_RBAStartBlk ? m_img_blocks - m_RBABlocks - m_UBAStartBlk
                                                  : m_img_blocks - m_UBAStartBlk;
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, m_BMPStartBlk, 1);
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, m_BMPStartBlk + 1, 1);
    m_flash_api_p->BlockEnableCommit();
}

void BBMgrDatalight_v3::Initialize() {
    char line[128];
    const u32 reserve = FlashFxBmp::ReserveBlocks(m_dev_blocks);

    // Each DUT lists up to R bad blocks (R + 1 records).
    m_blk_bad_max = reserve;
    BadBlockMgr::Initialize();
    ReserveSetUp(reserve);

    if (!m_SpecialBBMark && HasSpecialBBmark()) {
        if (m_SpecialBBMark.Take(m_flash_api_p, 9 * sizeof(u16))) {
            u16* mark = m_SpecialBBMark.words();
            for (int i = 0; i < 9; i++) mark[i] = 0;
            switch (m_data_width) {
                case 8:
                    BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "should not be calculating special BBMark if device has 8 bit words!?");
                case 16:
                    // Spare words 0 and 2 tested in their low byte.
                    mark[0] = 3;
                    mark[2] = 3;
                    mark[6] = 15;
                    break;
                default:
                    BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
            }
        }
    }

    const u64 words = m_mainarea_sz_words + (m_prog_spare == 1 ? m_spare_sz_words : 0);
    std::snprintf(line, sizeof line, "Max user data size = %llu bytes",
                  (unsigned long long)(words * m_dev_word_size * m_BMPStartBlk * m_pages_per_block));
    m_flash_api_p->EvtLogPost(line);
}

// ---- the driver's software code ----

u32 BBMgrDatalight_v3::DclEccGenerate(const u8* data, u32 n) {
    // Byte-index bit k is bit address bit k + 3; the line parities of index
    // bits 0 to 15 need address bits up to 18.
    const ecc_detail::EOParity p = ecc_detail::ParityEO(data, n, 19);
    const u32 odd = ~(p.o >> 3) & 0xFFFFu, even = ~(p.e >> 3) & 0xFFFFu;
    u32 lines = 0;
    for (u32 k = 0; k < 16; k++) lines |= ((odd >> k) & 1u) << (2 * k + 1) | ((even >> k) & 1u) << (2 * k);
    const u32 columns = ~(p.E(0) | p.O(0) << 1 | p.E(1) << 2 | p.O(1) << 3 | p.E(2) << 4 | p.O(2) << 5) & 0x3Fu;
    return lines << 6 | columns;
}

// ---- geometry answers ----

u32 BBMgrDatalight_v3::NumBlocksProgGet() { return m_BMPStartBlk + 2; }

u32 BBMgrDatalight_v3::NumBlocksReadGet() { return m_BMPStartBlk; }

u32 BBMgrDatalight_v3::NumWordsProgPerPageGet(u32 block, u32 /*page*/) {
    if (m_prog_spare == 0 && block < m_BMPStartBlk) return m_mainarea_sz_words;
    return m_mainarea_sz_words + m_spare_sz_words;
}

u32 BBMgrDatalight_v3::NumWordsReadPerPageGet(u32 /*block*/, u32 /*page*/) {
    return m_mainarea_sz_words + (m_prog_spare ? m_spare_sz_words : 0);
}

bool BBMgrDatalight_v3::HasSpecialBBmark() { return m_data_width == 16; }

SpecialBBmarkArray BBMgrDatalight_v3::GetSpecialBBmark() { return m_SpecialBBMark.words(); }

// ---- translation and page data ----

void BBMgrDatalight_v3::BlockNumTranslate(u32 logical, u32* physical) {
    if (logical >= m_BMPStartBlk && logical - m_BMPStartBlk < 2) {
        const u32 k = logical - m_BMPStartBlk;
        for (int d = 0; d < MAX_SOCKET_NUM; d++)
            physical[d] = m_BMPPhyBlock[d] == kNoBlock ? kNoBlock : m_BMPPhyBlock[d] + k;
        return;
    }
    u64 phys = (u64)logical + m_UBAStartBlk;
    if (m_UBAStartBlk <= m_RBAStartBlk && phys >= m_RBAStartBlk) phys += m_RBABlocks;
    const u32 block = phys > 0xFFFFFFFFull ? kNoBlock : (u32)phys;
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        physical[d] = block;
        const BadBlkTable* list = m_bad_blk_table[d];
        if (!list) continue;
        for (u32 i = 0; i < m_bad_blk_cnt[d]; i++)
            if (list[i].dwBadBlk == block) {
                physical[d] = list[i].dwReplaceBlk;
                break;
            }
    }
}

void BBMgrDatalight_v3::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                    ImagePageInfo& info) {
    if (block < m_BMPStartBlk) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    const u32 copy = block - m_BMPStartBlk;
    if (copy >= 2) BBErrorReport(ERR_ASSERT, __LINE__, kFile, "assert failed: bmp_copy<2 && bmp_copy>=0");
    if (page >= m_pages_per_block) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    if (page != 0) {
        // The rest of each BMP block is written with 0xFF.
        mode = DATA_MODE_COMMON;
        for (int d = 0; d < MAX_SOCKET_NUM; d++) data[d] = m_BlankPage;
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (int d = 0; d < MAX_SOCKET_NUM; d++)
        data[d] = m_BMPPhyBlock[d] == kNoBlock ? nullptr : m_BMPBuffer[d][copy].get();
}

// ---- per set of devices ----

bool BBMgrDatalight_v3::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return BMPBufferGenerate();
}

void BBMgrDatalight_v3::DropDut(int dut) {
    m_BMPPhyBlock[dut] = kNoBlock;
    for (u32 i = 0; i < m_bad_blk_cnt[dut]; i++) m_bad_blk_table[dut][i].dwReplaceBlk = kNoBlock;
    std::memset(m_BMPBuffer[dut][0], 0xFF, m_PageBufBytes);
    std::memset(m_BMPBuffer[dut][1], 0xFF, m_PageBufBytes);
}

FlashFxBmp::Header BBMgrDatalight_v3::BmpHeader() {
    return FlashFxBmp::StandardHeader(m_dev_blocks, m_RBABlocks,
                                      m_mainarea_sz_words * m_pages_per_block * m_dev_word_size,
                                      m_mainarea_sz_bytes);
}

bool BBMgrDatalight_v3::BMPBufferGenerate() {
    const u32 entries = FlashFxBmp::MapEntries(m_mainarea_sz_bytes);
    // Given back to the host when the pages are built, and when an error
    // report unwinds through here.
    const HostMemHolder mapMem(m_flash_api_p, entries * 4);
    if (!mapMem) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Malloc is not successful.");
    u32* map = static_cast<u32*>(mapMem.get());

    bool stop = false;
    const FlashFxBmp::Header header = BmpHeader();
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        char text[100];
        const u32 n = m_bad_blk_cnt[d];
        if (!DutServed(d)) {
            DropDut(d);
            continue;
        }
        bool failed = false;
        // The reserve holds the two copies and one block per listed bad
        // block; the map one entry per reserve block.
        if ((u64)n + 2 > m_RBABlocks) {
            std::snprintf(text, sizeof text, "Reserved block array too small, need:%d blocks on DUT%d \n",
                          (int)n, d + 1);
            m_flash_api_p->EvtLogPost(text);
            failed = true;
        }
        if ((u64)n + 2 > entries) {
            std::snprintf(text, sizeof text, "Map table is too small for %d blocks on DUT%d \n", (int)n, d + 1);
            m_flash_api_p->EvtLogPost(text);
            failed = true;
        }
        u32 upper = kNoBlock;
        if (!failed) {
            upper = BlockMapGenerate(d, map, true);
            failed = upper == kNoBlock;
        }
        if (failed) {
            // This DUT alone fails; nothing is built or handed to it.
            DropDut(d);
            if (FailDut(d, nullptr)) stop = true;
            continue;
        }
        m_BMPPhyBlock[d] = upper - 1;
        for (u32 c = 0; c < 2; c++) {
            u8* page = m_BMPBuffer[d][c];
            FlashFxBmp::BuildPage(page, m_PageBufBytes, m_mainarea_sz_bytes, header, c, map, entries, 8);
            BmpPageImageDone(page);
            BBMgr_SwapEndian(page, m_PageBufBytes, nullptr, (u8)m_data_width);
        }
    }
    return stop;
}

u32 BBMgrDatalight_v3::BlockMapGenerate(int dut, u32* map, bool from_top) {
    const u32 entries = FlashFxBmp::MapEntries(m_mainarea_sz_bytes);
    const u32 top = m_dev_blocks - 1;
    for (u32 i = 0; i < entries; i++) map[i] = FlashFxBmp::kEntryFree;
    BadBlkTable* list = m_bad_blk_table[dut];
    const u32 n = m_bad_blk_cnt[dut];
    char text[100];

    // Bad reserve blocks (the list is in ascending order).
    for (u32 i = n; i-- > 0 && list[i].dwBadBlk >= m_RBAStartBlk;) {
        if (list[i].dwBadBlk > top) continue;
        const u32 index = top - list[i].dwBadBlk;
        if (index >= entries) continue;
        map[index] = FlashFxBmp::kEntryBadReserve;
        std::snprintf(text, sizeof text, "RBA area bad blocks - Skt:%X Index:%X", (unsigned)dut,
                      (unsigned)index);
        m_flash_api_p->EvtLogPost(text);
    }

    // The copy pair: the lowest two adjacent free entries.
    u32 pair = kNoBlock;
    for (u32 i = 0; i + 2 < m_RBABlocks && i + 1 < entries; i++)
        if (map[i] == FlashFxBmp::kEntryFree && map[i + 1] == FlashFxBmp::kEntryFree) {
            pair = i;
            break;
        }
    if (pair == kNoBlock) {
        std::snprintf(text, sizeof text, "Reserved block array has no room for BMP copies on DUT%d \n", dut + 1);
        m_flash_api_p->EvtLogPost(text);
        return kNoBlock;
    }
    map[pair] = map[pair + 1] = FlashFxBmp::kEntryBmpCopy;
    const u32 upper = top - pair;

    // Replacements: the lowest user-area bad block gets the highest free
    // reserve block. The search position is a signed 64-bit value so that
    // running below the reserve cannot wrap.
    s64 pos = from_top ? (s64)top : (s64)upper - 2;
    for (u32 j = 0; j < n; j++) {
        const u32 bad = list[j].dwBadBlk;
        if (bad >= m_RBAStartBlk) continue;
        while (pos >= (s64)m_RBAStartBlk && map[top - (u32)pos] != FlashFxBmp::kEntryFree) pos--;
        if (pos < (s64)m_RBAStartBlk) {
            m_flash_api_p->EvtLogPost("BlockMapGenerate found too many blocks!\n");
            return kNoBlock;
        }
        list[j].dwReplaceBlk = (u32)pos;
        map[top - (u32)pos] = FlashFxBmp::kEntryReplaces | bad;
        pos--;
    }
    return upper;
}

u32 BBMgrDatalight_v3::SequentialMapGenerate(int dut, u32* map, u32 fsStart, bool relative) {
    const u32 entries = FlashFxBmp::MapEntries(m_mainarea_sz_bytes);
    const u32 top = m_dev_blocks - 1;
    for (u32 i = 0; i < entries; i++) map[i] = FlashFxBmp::kEntryFree;
    BadBlkTable* list = m_bad_blk_table[dut];
    const u32 n = m_bad_blk_cnt[dut];
    char text[100];
    // Entry k describes block top - k; every write stays inside the reserve
    // (k < R <= entries, CheckReserve).
    u32 k = 0;

    // The copy pair: from the top down past the bad blocks there; a bad
    // block just below a good one takes that good one with it.
    u32 hi = top;
    for (u32 i = n; i-- > 0 && k + 2 <= m_RBABlocks;) {
        const u32 bad = list[i].dwBadBlk;
        if (bad == hi) {
            map[k++] = FlashFxBmp::kEntryBadReserve;
            hi--;
        } else if (bad == hi - 1) {
            map[k++] = FlashFxBmp::kEntryBadReserve;
            map[k++] = FlashFxBmp::kEntryBadReserve;
            hi -= 2;
        } else {
            break;
        }
    }
    if (k + 2 > m_RBABlocks) {
        std::snprintf(text, sizeof text, "Reserved block array has no room for BMP copies on DUT%d \n", dut + 1);
        m_flash_api_p->EvtLogPost(text);
        return kNoBlock;
    }
    map[k++] = FlashFxBmp::kEntryBmpCopy;
    map[k++] = FlashFxBmp::kEntryBmpCopy;
    const u32 upper = hi;

    // Replacements for the user-area bad blocks at or above fsStart, in
    // ascending order, each the next block down that is not listed bad.
    for (u32 j = 0; j < n; j++) {
        const u32 bad = list[j].dwBadBlk;
        if (bad >= m_RBAStartBlk) break;
        if (bad < fsStart) continue;
        for (;;) {
            if (k >= m_RBABlocks) {
                m_flash_api_p->EvtLogPost("BlockMapGenerate found too many blocks!\n");
                return kNoBlock;
            }
            if (!BadBlockList::Contains(list, n, top - k)) break;
            map[k++] = FlashFxBmp::kEntryBadReserve;
        }
        list[j].dwReplaceBlk = top - k;
        map[k++] = relative ? FlashFxBmp::InsertParityBit(bad - fsStart, 31) : FlashFxBmp::kEntryReplaces | bad;
    }
    return upper;
}
