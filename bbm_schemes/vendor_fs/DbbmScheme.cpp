// The "dBBM5.00" reserved-area scheme family (see DbbmScheme.h).
#include "bbm_schemes/vendor_fs/DbbmScheme.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "ecc/CRC32.h"
#include "ecc/Hamming.h"
#include "platform/ose.h"

namespace Dbbm {

namespace {
const u8 kSignature[8] = {'d', 'B', 'B', 'M', '5', '.', '0', '0'};
}

u8 Log2Ceil(u32 bytes) {
    u8 k = 1;
    while (k < 32 && (1ull << k) < bytes) k++;
    return k;
}

void Write(u8* hdr, const HeaderFields& f) {
    std::memset(hdr, 0, kFixedBytes);
    std::memset(hdr + kFixedBytes, 0xFF, 4 * f.areaBlocks);
    std::memcpy(hdr, kSignature, sizeof kSignature);
    PutLE32(hdr + 8, f.serial);
    PutLE32(hdr + 12, 12);
    PutLE16(hdr + 16, (u16)f.pagesPerBlock);
    hdr[18] = Log2Ceil(f.mainBytes);
    PutLE16(hdr + 20, (u16)f.areaBlocks);
    PutLE32(hdr + 24, f.devBlocks - f.areaBlocks);
    PutLE32(hdr + 28, f.areaBlocks);
    PutLE32(hdr + 32, 1);
    PutLE32(hdr + 36, f.nextHeaderBlock & 0x00FFFFFFu);
}

void SetEntry(u8* hdr, u32 i, u32 value) { PutLE32(hdr + kFixedBytes + 4 * i, value); }

void Seal(u8* hdr, u32 areaBlocks) {
    // The CRC covers the whole header with its own field 0.
    PutLE32(hdr + 44, 0);
    PutLE32(hdr + 44, ~crc32(0xFFFFFFFFu, hdr, (s32)HeaderBytes(areaBlocks)));
}

u32 PassDown(const BadBlockMgr::BadBlkTable* list, u32 count, u32 from, bool* moved) {
    *moved = false;
    // Each pass that moves takes the value below one more record, so the
    // passes end after at most count + 1.
    for (u32 pass = 0; pass <= count; pass++) {
        bool any = false;
        for (u32 i = 0; i < count; i++)
            if (list[i].dwBadBlk == from && from > 0) {
                from--;
                any = true;
            }
        if (!any) break;
        *moved = true;
    }
    return from;
}

}  // namespace Dbbm

DbbmScheme::DbbmScheme(BB_SCHEME_CTOR_ARGS, const Roles& roles)
    : BadBlockMgr(BB_SCHEME_CTOR_PASS),
      m_roles(roles),
      m_HeaderBytes(0),
      m_HeaderBuffer(),
      m_HeaderPageBuffer(),
      m_ReservedAreaBlocks(0),
      m_SerialNumber(0) {
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        m_HeaderPhyBlockNext[d] = dev_blocks - 1;
        m_HeaderPhyBlock[d] = dev_blocks - 2;
    }
}

DbbmScheme::~DbbmScheme() { ramlog_printf("%s", m_roles.dtorText); }

// ---- set-up ----

void DbbmScheme::Initialize() {
    const char* kFile = m_roles.file;
    char line[320];
    u32 reserve = (u32)(((u64)m_dev_blocks * m_roles.reservePer1024) >> 10);
    u32 value = 0;
    if (m_flash_api_p->FeatureValueGet("BB: max allowed", &value) && value < m_dev_blocks) reserve = value;
    // The header describes R + 2 blocks at the device end: they must lie
    // inside the device, and the top R must hold both header blocks.
    if ((u64)reserve + 2 > m_dev_blocks) {
        std::snprintf(line, sizeof line, "Reserved area of %u blocks exceeds the %u blocks of the device",
                      (unsigned)reserve + 2, (unsigned)m_dev_blocks);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }
    if (reserve < 2) {
        std::snprintf(line, sizeof line, "Reserve of %u blocks has no room for the two header blocks",
                      (unsigned)reserve);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }
    m_blk_bad_max = reserve;
    m_ReservedAreaBlocks = reserve + 2;
    ramlog_printf("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n", (unsigned)m_blk_bad_max,
                  (unsigned)m_ReservedAreaBlocks);
    if (!m_flash_api_p->FeatureValueGet("Serial Number", &m_SerialNumber)) m_SerialNumber = 0;
    ramlog_printf("Serial Number = 0x%X\n", (unsigned)m_SerialNumber);

    BadBlockMgr::Initialize();
    InitializeVariant();

    if (m_img_blocks > m_dev_blocks) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Image blks exceed device blks");
    if (m_img_blocks < m_roles.headerFromEnd) {
        std::snprintf(line, sizeof line, "Image of %u blocks has no header block (at least %u blocks needed)",
                      (unsigned)m_img_blocks, (unsigned)m_roles.headerFromEnd);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }
    m_HeaderBytes = Dbbm::HeaderBytes(m_ReservedAreaBlocks);
    if (HeaderPages() > m_pages_per_block) {
        std::snprintf(line, sizeof line, "Header of %u bytes exceeds the %u pages of a block",
                      (unsigned)m_HeaderBytes, (unsigned)m_pages_per_block);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }
    if (!m_HeaderBuffer.Alloc(m_flash_api_p, m_HeaderBytes + m_page_sz_bytes) ||
        !m_HeaderPageBuffer.Alloc(m_flash_api_p, m_page_sz_bytes))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "NO enough memory gotten\n");
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        m_HeaderBuffer.Fill(d, 0xFF);
        m_HeaderPageBuffer.Fill(d, 0xFF);
    }

    const u32 header = HeaderLogicalBlock();
    if (m_img_blocks < m_dev_blocks) {
        std::snprintf(line, sizeof line,
                      "WARNNING!!!!Only #%d blocks had been supported by the algo while this chips has #%d blocks, "
                      "Please note the block#%dth within your data file have to be empty, otherwise this BBM "
                      "CANNOT work properly!\n",
                      (int)m_img_blocks, (int)m_dev_blocks, (int)header);
        m_flash_api_p->EvtLogPost(line);
    }
    // Image data never goes to the reserved area that the header describes;
    // only the header's own logical block may lie in it.
    const u32 areaStart = m_dev_blocks - m_ReservedAreaBlocks;
    std::snprintf(line, sizeof line,
                  "Please note the blocks from #%d to #%d of data file will be truncated as this is bad block "
                  "reserved area!\n",
                  (int)areaStart, (int)m_dev_blocks - 1);
    m_flash_api_p->EvtLogPost(line);
    for (u32 f = areaStart; f < m_dev_blocks; f++)
        if (f < m_img_blocks && f != header) m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, f, 0);
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, header, 1);
    m_flash_api_p->BlockEnableCommit();
    m_flash_api_p->EvtLogPost("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
}

void DbbmScheme::StoreSectorCodes(u8* page, u32 from) const {
    u8* spare = page + m_mainarea_sz_bytes;
    for (u32 k = 0; k < Sectors(); k++) {
        const u32 code = (u32)NANDCalcSwEcc(page + 512 * k, 512);
        for (u32 i = 0; i < 3; i++) spare[from + 3 * k + i] = (u8)~(code >> (8 * i));
    }
}

// ---- per set of devices ----

bool DbbmScheme::PlaceDut(int dut, const char** why, char* text, size_t textLen) {
    BadBlkTable* list = m_bad_blk_table[dut];
    const u32 n = list ? m_bad_blk_cnt[dut] : 0;
    const u32 reserveStart = m_dev_blocks - Reserve();
    bool moved = false;

    // The upper header block: the highest good block, above the top R's
    // lowest block; the lower one: the next good block, at least that block.
    const u32 upper = Dbbm::PassDown(list, n, m_dev_blocks - 1, &moved);
    if (upper <= reserveStart) {
        std::snprintf(text, textLen, "FAILED to found m_HeaderPhyBlockNext at dut%d", dut);
        *why = text;
        return false;
    }
    const u32 lower = Dbbm::PassDown(list, n, upper - 1, &moved);
    if (lower < reserveStart) {
        std::snprintf(text, textLen, "FAILED to found m_HeaderPhyBlock at dut%d", dut);
        *why = text;
        return false;
    }
    m_HeaderPhyBlock[dut] = m_roles.headerInUpperBlock ? upper : lower;
    m_HeaderPhyBlockNext[dut] = m_roles.headerInUpperBlock ? lower : upper;

    // Replacements, downward from the top, past both header blocks and every
    // listed bad block; each must stay among the blocks the header
    // describes, or the target never finds it.
    const s64 lowest = (s64)m_dev_blocks - m_ReservedAreaBlocks;
    s64 cand = m_dev_blocks;
    for (u32 j = 0; j < n; j++) {
        const u32 bad = list[j].dwBadBlk;
        if (bad > reserveStart) {
            list[j].dwReplaceBlk = bad;
            continue;
        }
        cand--;
        for (bool changed = true; changed && cand >= lowest;) {
            changed = false;
            if (cand == upper || cand == lower) {
                cand--;
                changed = true;
            }
            for (u32 i = 0; i < n; i++)
                if ((s64)list[i].dwBadBlk == cand) {
                    cand--;
                    changed = true;
                }
        }
        if (cand < lowest) {
            std::snprintf(text, textLen, "Reserved block array too small, need:%d blocks on DUT%d \n", (int)n,
                          dut + 1);
            *why = text;
            return false;
        }
        list[j].dwReplaceBlk = (u32)cand;
    }
    return true;
}

void DbbmScheme::DropDut(int dut) {
    m_HeaderPhyBlock[dut] = kNoBlock;
    m_HeaderPhyBlockNext[dut] = kNoBlock;
    if (m_bad_blk_table[dut])
        for (u32 i = 0; i < m_bad_blk_cnt[dut]; i++) m_bad_blk_table[dut][i].dwReplaceBlk = kNoBlock;
}

bool DbbmScheme::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        char text[100];
        const char* why = nullptr;
        if (PlaceDut(d, &why, text, sizeof text)) continue;
        // This DUT alone fails; nothing of the reserved area is handed to it.
        DropDut(d);
        if (FailDut(d, why)) return true;
    }
    return BMPBufferGenerate();
}

bool DbbmScheme::BMPBufferGenerate() {
    const char* kFile = m_roles.file;
    if (!m_HeaderBuffer.Allocated()) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "NO enough memory gotten\n");
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        m_HeaderBuffer.Fill(d, 0xFF);
        if (m_HeaderPhyBlock[d] == kNoBlock) continue;
        u8* hdr = m_HeaderBuffer[d];
        const Dbbm::HeaderFields f = {m_SerialNumber, m_pages_per_block,    m_mainarea_sz_bytes,
                                      m_dev_blocks,   m_ReservedAreaBlocks, m_HeaderPhyBlockNext[d]};
        Dbbm::Write(hdr, f);
        // Entry i describes block device blocks - 1 - i; every block named
        // here lies in the area (PlaceDut).
        const u32 top = m_dev_blocks - 1;
        const BadBlkTable* list = m_bad_blk_table[d];
        for (u32 j = 0; list && j < m_bad_blk_cnt[d]; j++)
            Dbbm::SetEntry(hdr, top - list[j].dwReplaceBlk, list[j].dwBadBlk & Dbbm::kBlockMask);
        Dbbm::SetEntry(hdr, top - m_HeaderPhyBlock[d], Dbbm::kKindHeader | m_HeaderPhyBlock[d]);
        Dbbm::SetEntry(hdr, top - m_HeaderPhyBlockNext[d], Dbbm::kKindHeader | m_HeaderPhyBlockNext[d]);
        Dbbm::Seal(hdr, m_ReservedAreaBlocks);
        BBMgr_SwapEndian(m_HeaderBuffer[d], m_HeaderBytes, nullptr, (u8)m_data_width);
    }
    return false;
}

// ---- translation and page data ----

void DbbmScheme::BlockNumTranslate(u32 logical, u32* physical) {
    if (logical == HeaderLogicalBlock()) {
        for (int d = 0; d < MAX_SOCKET_NUM; d++) physical[d] = m_HeaderPhyBlock[d];
        ramlog_printf("HEADER was programmed to phical block for [0~3]: #%d, #%d, #%d, #%d\n", (int)physical[0],
                      (int)physical[1], (int)physical[2], (int)physical[3]);
        return;
    }
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        physical[d] = logical;
        const BadBlkTable* list = m_bad_blk_table[d];
        if (!list) continue;
        for (u32 i = 0; i < m_bad_blk_cnt[d]; i++)
            if (list[i].dwBadBlk == logical) {
                physical[d] = list[i].dwReplaceBlk;
                break;
            }
    }
}

void DbbmScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block != HeaderLogicalBlock() || page >= HeaderPages()) return;
    mode = DATA_MODE_PER_DUT;
    const u8* image = data[0];
    for (int d = 0; d < MAX_SOCKET_NUM; d++) {
        if (m_HeaderPhyBlock[d] == kNoBlock) {
            data[d] = nullptr;
            continue;
        }
        u8* buf = m_HeaderPageBuffer[d];
        std::memcpy(buf, image, m_page_sz_bytes);
        std::memcpy(buf, m_HeaderBuffer[d] + page * m_mainarea_sz_bytes, m_mainarea_sz_bytes);
        HeaderPageDone(buf);
        data[d] = buf;
    }
}
