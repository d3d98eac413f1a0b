#include "bbm_schemes/vendor_fs/BBMgr_SAM_PocketMory.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "bbm/BadBlockList.h"
#include "bbm_schemes/tables/ReplaceTableCore.h"
#include "ecc/BCH.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(111, "Samsung PocketMory Filesystem", "..\\BBMgr_SAM_PocketMory", BBMgr_SAMSUNG_Pocketmory)

using namespace PartitionCore;
using ReplaceTableCore::FIELD_LSB_FIRST;
using ReplaceTableCore::FieldWriter;

#define POCKET_NAMES(n) \
    {"PocketMory " #n " Start", "PocketMory " #n " End", "PocketMory " #n " Length", "PocketMory " #n " Option"}
const char* const BBMgr_SAMSUNG_Pocketmory::m_sOptionNames[kParts][4] = {
    POCKET_NAMES(1), POCKET_NAMES(2), POCKET_NAMES(3), POCKET_NAMES(4),
    POCKET_NAMES(5), POCKET_NAMES(6), POCKET_NAMES(7)};
#undef POCKET_NAMES

namespace {
const char* const kNoMemory = "Malloc is not successful.";

// The roles of the seven partitions.
enum : u32 { K0 = 0, K1_TOC = 1, K2_PAIRS = 2, K3_REPLACED = 3, K4_CONTEXT = 4, K5_RESERVE = 5, K6_REPLACED = 6 };

const char* OptionName(PART_FIELD_E field, u32 index, void*) {
    return BBMgr_SAMSUNG_Pocketmory::m_sOptionNames[index][field];
}
}  // namespace

BBMgr_SAMSUNG_Pocketmory::BBMgr_SAMSUNG_Pocketmory(BB_SCHEME_CTOR_ARGS)
    : BlankPageSkip(BB_SCHEME_CTOR_PASS),
      m_dwPad{0, 0, 0, 0, 0, 0, 0},
      m_dwPartStart{0, 0, 0, 0, 0, 0, 0},
      m_dwPartEnd{0, 0, 0, 0, 0, 0, 0},
      m_dwPartLength{0, 0, 0, 0, 0, 0, 0},
      m_dwPartOption{0, 0, 0, 0, 0, 0, 0},
      m_dwPhyBankStart{0, 0, 0, 0},
      m_dwLogBankStart{0, 0, 0, 0},
      m_dwTotBankNum(1),
      m_Plane(1) {
    ramlog_printf("BBMgr_SAMSUNG_Pocketmory: ctor\n");
}

// The maps, contexts and page buffers go back to the host with their
// holders, the blank page to the heap with BlankPageSkip.
BBMgr_SAMSUNG_Pocketmory::~BBMgr_SAMSUNG_Pocketmory() { ramlog_printf("BBMgr_SAMSUNG_Pocketmory: dtor\n"); }

void BBMgr_SAMSUNG_Pocketmory::enc_reg(u32 length, const u8* data, u8* parity) {
    BCH_4bits_m13_ext(data, length, parity);
}

u32 BBMgr_SAMSUNG_Pocketmory::CheckInitialBad(u32 block, u32 dut) const {
    if (dut >= MAX_SOCKET_NUM) return 1;
    return BadBlockList::Contains(m_bad_blk_table[dut], m_bad_blk_cnt[dut], block) ? 0 : 1;
}

void BBMgr_SAMSUNG_Pocketmory::Initialize() {
    ramlog_printf("BBMgr_SAMSUNG_Pocketmory: Initialize\n");
    BadBlockMgr::Initialize();
    char line[128];
    // The context page holds the whole record in its main area; the sector
    // codes of 2048- and 4096-byte pages need their spare layout.
    if (m_mainarea_sz_bytes < kCxtBytes) {
        std::snprintf(line, sizeof line, "Main area of %u bytes cannot hold the %u-byte VFL context.",
                      (unsigned)m_mainarea_sz_bytes, (unsigned)kCxtBytes);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, line);
    }
    const u32 spare_needed = m_mainarea_sz_bytes == 2048 ? 64 : m_mainarea_sz_bytes == 4096 ? 104 : 4;
    if (m_spare_sz_bytes < spare_needed) {
        std::snprintf(line, sizeof line, "Spare area of %u bytes cannot hold the codes of a %u-byte main area.",
                      (unsigned)m_spare_sz_bytes, (unsigned)m_mainarea_sz_bytes);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, line);
    }
    // Each bank's pair flags go to page 126 of its first block; a shorter
    // block would never receive them.
    if (m_pages_per_block <= kFlagPage) {
        std::snprintf(line, sizeof line, "Blocks of %u pages cannot hold the flag page %u.",
                      (unsigned)m_pages_per_block, (unsigned)kFlagPage);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, line);
    }
    ReadLayout();

    // Maps, built pages and contexts from the host; the blank page from the
    // heap.
    m_BlockMap.Allocate(m_flash_api_p, m_dev_blocks, kFile, PerDutBlockMap::FILL_UNMAPPED, kNoMemory);
    if (!m_PageBuf.Alloc(m_flash_api_p, m_page_sz_bytes) ||
        !m_VFLCxt.Alloc(m_flash_api_p, kCxtBytes * m_dwTotBankNum))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, kNoMemory);
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) m_PageBuf.Fill(d, 0xFF);
    AllocBlankPage(__LINE__, kFile);

    SelectBlocks();
}

void BBMgr_SAMSUNG_Pocketmory::ReadLayout() {
    u32 size[kParts];
    const PartitionArrays p{m_dwPartStart, m_dwPartEnd, m_dwPartLength, size, kParts, m_dwPartOption};
    // Start, End, Length and Option of each partition; an End above the
    // device is refused right after its partition.
    ReadPartitionOptions(*this, p, OptionName, nullptr, 0, kFile);

    // Banks and the plane and chip factors from the first partition's option.
    const u32 opt = m_dwPartOption[K0];
    const bool chips = (opt & 0xF0000000u) != 0;
    m_dwTotBankNum = ((opt & 0x0F000000u) ? 2u : 1u) * (chips ? 2u : 1u);
    m_Plane = (opt & 0x000F0000u) ? 2u : 1u;
    ramlog_printf("m_dwTotBankNum = %d\n", (int)m_dwTotBankNum);

    char line[128];
    const u32 bank = BankBlocks();
    // The bad-unit bitmap of a context covers 16384 blocks of its bank.
    if (bank > kBitmapBlocks) {
        std::snprintf(line, sizeof line, "Banks of %u blocks exceed the %u blocks a VFL context maps.",
                      (unsigned)bank, (unsigned)kBitmapBlocks);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }
    // The partitions lie inside one bank, each after the one before it.
    for (u32 j = 0; j < kParts; ++j)
        if (m_dwPartStart[j] >= bank) {
            std::snprintf(line, sizeof line, "PocketMory %u Start %u lies past the bank of %u blocks.",
                          (unsigned)(j + 1), (unsigned)m_dwPartStart[j], (unsigned)bank);
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
        }
    CheckPartitionLayout(m_flash_api_p, p, bank, kFile);
    if ((u64)m_dwPartEnd[K6_REPLACED] + 1 > bank) {
        std::snprintf(line, sizeof line, "PocketMory 7 End %u lies past the bank of %u blocks.",
                      (unsigned)m_dwPartEnd[K6_REPLACED], (unsigned)bank);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }
    // The context flags the first 8 blocks of the fifth partition and keeps
    // one reserve status entry per block of the sixth.
    const u32 k4 = m_dwPartStart[K5_RESERVE] - m_dwPartStart[K4_CONTEXT];
    if (k4 > kFlagBlocks) {
        std::snprintf(line, sizeof line, "PocketMory 5 of %u blocks exceeds the %u blocks a VFL context flags.",
                      (unsigned)k4, (unsigned)kFlagBlocks);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }
    const u32 k5 = m_dwPartStart[K6_REPLACED] - m_dwPartStart[K5_RESERVE];
    if (k5 > kListEntries) {
        std::snprintf(line, sizeof line,
                      "VFS reserved area PocketMory 6 of %u blocks exceeds the %u entries of a VFL context.",
                      (unsigned)k5, (unsigned)kListEntries);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }

    for (u32 b = 0; b < kMaxBanks; ++b) {
        m_dwPhyBankStart[b] = b < m_dwTotBankNum ? b * bank : 0;
        m_dwLogBankStart[b] = b < m_dwTotBankNum ? b * (m_dwPartEnd[K6_REPLACED] + 1) : 0;
    }
    // The blocks left free around each partition's data.
    m_dwPad[0] = m_dwPartStart[0];
    for (u32 i = 1; i < kParts - 1; ++i) m_dwPad[i] = m_dwPartStart[i] - (m_dwPartStart[i - 1] + m_dwPartLength[i - 1]);
    m_dwPad[6] = m_dwPartEnd[6] - (m_dwPartStart[6] + m_dwPartLength[6]) + 1;
}

void BBMgr_SAMSUNG_Pocketmory::SelectBlocks() {
    FlashProgAPI* host = m_flash_api_p;
    for (u32 i = kParts; i-- > 0;) {
        for (u32 b = 0; b < m_dwTotBankNum; ++b) {
            const u32 base = m_dwLogBankStart[b];
            ramlog_printf("dwBankCnt = %d, dwStart = %d, m_dwPad[%d] = %d\n", (int)b, (int)base, (int)i,
                          (int)m_dwPad[i]);
            if (i < kParts - 1) {
                for (u32 k = 1; k <= m_dwPad[i]; ++k) host->BlockEnableSet(BLK_LIST_PROGRAM, base + m_dwPartStart[i] - k, 0);
            } else {
                for (u32 x = m_dwPartStart[i] + m_dwPartLength[i]; x <= m_dwPartEnd[i]; ++x)
                    host->BlockEnableSet(BLK_LIST_PROGRAM, base + x, 0);
                // The reserved area's blocks after its data receive the
                // replaced blocks' data: no image block goes there.
                for (u32 x = m_dwPartStart[K5_RESERVE] + m_dwPartLength[K5_RESERVE]; x < m_dwPartStart[i]; ++x)
                    host->BlockEnableSet(BLK_LIST_PROGRAM, base + x, 0);
            }
            host->BlockEnableSet(BLK_LIST_PROGRAM, base + m_dwPartStart[K4_CONTEXT], 1);
        }
        // Each bank's first block carries its flag page.
        for (u32 b = 0; b < m_dwTotBankNum; ++b) host->BlockEnableSet(BLK_LIST_PROGRAM, m_dwLogBankStart[b], 1);
    }
    host->BlockEnableCommit();
}

u32 BBMgr_SAMSUNG_Pocketmory::NumBlocksProgGet() { return m_img_blocks; }

u32 BBMgr_SAMSUNG_Pocketmory::NumBlocksReadGet() { return m_img_blocks; }

void BBMgr_SAMSUNG_Pocketmory::BlockNumTranslate(u32 logical, u32* physical) {
    m_BlockMap.Translate(m_flash_api_p, logical, physical, m_dev_blocks, kFile);
}

bool BBMgr_SAMSUNG_Pocketmory::BadBlocksReadNotify() {
    // Nothing of earlier devices stays mapped.
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d)
        for (u32 k = 0; k < m_dev_blocks; ++k) m_BlockMap[d][k] = MAP_UNMAPPED;
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool stop = false;
    char line[96];
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d)
        for (u32 b = 0; b < m_dwTotBankNum; ++b) {
            const u32 sys = m_dwPhyBankStart[b];
            if (CheckInitialBad(sys, d) != 0) continue;
            std::snprintf(line, sizeof line, "System block is bad, %d bad block in socket %d \n", (int)sys,
                          (int)SocketNumChange(d + 1));
            if (FailDut(d, line)) stop = true;
        }
    // When the host stops the job, no map is built.
    if (stop) return true;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        MakeVFLCxtLs(d);
        MapBlocks(d);
    }
    return false;
}

void BBMgr_SAMSUNG_Pocketmory::MakeVFLCxtLs(u32 d) {
    const u32* s = m_dwPartStart;
    const u32 a = m_Plane;
    const u32 bank = BankBlocks();
    for (u32 j = 0; j < m_dwTotBankNum; ++j) {
        u8* c = Cxt(d, j);
        FieldWriter w(c, kCxtBytes, FIELD_LSB_FIRST);
        w.Put32(kCxtBank, j);
        for (u32 n = 0; n < 65; ++n) w.Put16(kCxtTable + 2 * n, n < 10 ? (u16)(s[K6_REPLACED] / a + n) : 0xFFFF);
        w.Put16(134, 0);
        w.Put32(136, 0xFFFFFFFFu);
        w.Put32(kCxtStatus, 3);
        w.Put16(146, 0);
        w.Put16(148, 0);
        w.Fill(kCxtList, kCxtBitmap, 0x00);
        w.Fill(kCxtBitmap, kCxtFlags, 0xFF);

        u32 count = 0;
        // Reserve status: one entry per block of the VFS reserved area.
        for (u32 x = s[K5_RESERVE]; x < s[K6_REPLACED]; ++x) {
            const bool bad = Bad(d, j, x);
            count += bad ? 1 : 0;
            w.Put16(kCxtList + 2 * (x - s[K5_RESERVE]), bad ? 0xFFFF : 0);
        }
        // The bad-block list, written over the status from entry 0, and
        // the bitmap: the replaced partitions' bad blocks up to the bank's
        // end.
        u32 n = 0;
        auto list = [&](u32 from, u32 to) {
            for (u32 x = from; x < to; ++x) {
                if (!Bad(d, j, x)) continue;
                ++count;
                if (n < kListEntries) {
                    w.Put16(kCxtList + 2 * n, (u16)x);
                    c[kCxtBitmap + (x >> 6)] &= (u8)~(0x80u >> ((x >> 3) & 7));
                }
                ++n;
            }
        };
        list(s[K3_REPLACED], s[K4_CONTEXT]);
        // Pair flags of the fifth partition: 1 bad, 0 good.
        for (u32 x = s[K4_CONTEXT]; x < s[K5_RESERVE]; x += a) {
            const bool bad = Bad(d, j, x);
            count += bad ? 1 : 0;
            w.Put8(kCxtFlags + ((x - s[K4_CONTEXT]) >> 1), bad ? 1 : 0);
        }
        list(s[K6_REPLACED], bank);
        w.Put16(kCxtCount, (u16)count);
        w.Put16(kCxtCount2, (u16)(a == 2 ? (count + 1) / 2 : count));
        if (n > kListEntries) {
            char line[96];
            std::snprintf(line, sizeof line, "Too many bad blocks for the VFL context of bank %d on DUT%d \n",
                          (int)j, (int)SocketNumChange(d + 1));
            FailDut(d, line);
        }
    }
}

void BBMgr_SAMSUNG_Pocketmory::MapSet(u32 d, u32 bank, u32 x, u32 physical) {
    if (x > m_dwPartEnd[K6_REPLACED]) return;
    m_BlockMap[d][m_dwLogBankStart[bank] + x] = physical;
}

bool BBMgr_SAMSUNG_Pocketmory::Replace(u32 d, u32 bank, u32 x) {
    if (x > m_dwPartEnd[K6_REPLACED]) return true;
    u32 p = x + m_dwPhyBankStart[bank];
    if (CheckInitialBad(p, d) == 0) {
        // The bank's list holds its bad blocks by their number in the bank;
        // the n-th entry is replaced by the n-th block of the reserved area
        // after the area's own data, up to the next partition.
        const u8* c = Cxt(d, bank);
        for (u32 n = 0; n < kListEntries; ++n) {
            if (GetLE16(c + kCxtList + 2 * n) != x) continue;
            const u64 r = (u64)m_dwPartStart[K5_RESERVE] + m_dwPartLength[K5_RESERVE] + n;
            if (r >= m_dwPartStart[K6_REPLACED]) return false;
            p = m_dwPhyBankStart[bank] + (u32)r;
            break;
        }
        // The data would be lost in a bad replacement (or an unreplaced
        // bad block).
        if (CheckInitialBad(p, d) == 0) {
            char line[96];
            std::snprintf(line, sizeof line, "Replacement block %d is bad on DUT%d \n", (int)p,
                          (int)SocketNumChange(d + 1));
            FailDut(d, line);
        }
    }
    MapSet(d, bank, x, p);
    return true;
}

void BBMgr_SAMSUNG_Pocketmory::MapBlocks(u32 d) {
    const u32* s = m_dwPartStart;
    const u32* e = m_dwPartEnd;
    const u32* l = m_dwPartLength;
    const u32 bank = BankBlocks();
    u32* map = m_BlockMap[d];
    const BadBlkTable* listed = m_bad_blk_table[d];
    const u32 cnt = m_bad_blk_cnt[d];
    char line[96];
    const int skt = (int)SocketNumChange(d + 1);
    // The VFS reserved area too small: the socket fails once.
    bool vfsShort = false;
    auto failVfs = [&]() {
        if (vfsShort) return;
        vfsShort = true;
        std::snprintf(line, sizeof line, "Not enough blocks in VFS reserved area on DUT%d \n", skt);
        FailDut(d, line);
    };

    for (u32 b = 0; b < m_dwTotBankNum; ++b)
        for (u32 k = 0; k < bank; ++k) map[m_dwLogBankStart[b] + k] = m_dwPhyBankStart[b] + k;

    for (u32 b = 0; b < m_dwTotBankNum; ++b) {
        const u32 base = m_dwPhyBankStart[b];
        // The TOC and the VFS reserved area must have room for the bank's
        // bad blocks; a socket without it fails, the mapping goes on.
        const u32 toc = BadBlockList::CountInRange(listed, cnt, (u64)base + s[K1_TOC], (u64)base + e[K1_TOC]);
        if (toc > e[K1_TOC] - s[K1_TOC] - l[K1_TOC] + 1) {
            std::snprintf(line, sizeof line, "Not enough blocks in TOC on DUT%d \n", skt);
            FailDut(d, line);
        }
        const u32 vfs =
            BadBlockList::CountInRange(listed, cnt, (u64)base + s[K3_REPLACED], (u64)base + e[K3_REPLACED]) +
            BadBlockList::CountInRange(listed, cnt, (u64)base + s[K6_REPLACED], (u64)base + e[K6_REPLACED]);
        // The reserved area's own data leaves that much less room.
        if ((u64)vfs + l[K5_RESERVE] > e[K5_RESERVE] - s[K5_RESERVE]) failVfs();
    }

    for (u32 b = 0; b < m_dwTotBankNum; ++b) {
        // The TOC's data blocks, from its first good block on, each in a
        // good block of its own; the check above failed a socket whose TOC
        // has too few.
        u32 x = s[K1_TOC];
        const u32 tocBlocks = l[K1_TOC] != 0 ? l[K1_TOC] : 1;
        for (u32 i = 0; i < tocBlocks && x <= e[K1_TOC]; ++i, ++x) {
            while (x < e[K1_TOC] && Bad(d, b, x)) ++x;
            MapSet(d, b, s[K1_TOC] + i, x + m_dwPhyBankStart[b]);
        }
        // The third partition's data in pairs of good blocks, looked for
        // over its data blocks and the pair after them; a pair whose second
        // block carries data lies inside the partition. Only data blocks
        // are mapped, so no packed block can land on a neighbour's.
        const u32 pairsEnd = s[K2_PAIRS] + l[K2_PAIRS];  // one past the data
        u32 w = s[K2_PAIRS];
        for (x = s[K2_PAIRS]; w < pairsEnd && x <= pairsEnd; x += 2) {
            if (x > e[K2_PAIRS] || (w + 1 < pairsEnd && x + 1 > e[K2_PAIRS])) break;
            if (Bad(d, b, x) || Bad(d, b, x + 1)) continue;
            MapSet(d, b, w, m_dwPhyBankStart[b] + x);
            if (w + 1 < pairsEnd) MapSet(d, b, w + 1, m_dwPhyBankStart[b] + x + 1);
            w += 2;
        }
        if (w < pairsEnd) {
            std::snprintf(line, sizeof line, "Not enough good block pairs in PocketMory 3 on DUT%d \n", skt);
            FailDut(d, line);
        }
    }
    // A replacement past the reserved area fails the socket.
    bool spent = false;
    for (u32 x = s[K3_REPLACED]; x <= s[K3_REPLACED] + l[K3_REPLACED]; x += 2)
        for (u32 b = 0; b < m_dwTotBankNum; ++b) {
            spent |= !Replace(d, b, x);
            spent |= !Replace(d, b, x + 1);
        }
    // The context block: the first good pair of the fifth partition.
    for (u32 b = 0; b < m_dwTotBankNum; ++b) {
        u8* c = Cxt(d, b);
        u32 block = m_dwPhyBankStart[b] + s[K4_CONTEXT];
        for (u32 k = 0; k < 4; ++k) {
            if (c[kCxtFlags + k] != 0) continue;
            FieldWriter(c, kCxtBytes, FIELD_LSB_FIRST).Put32(kCxtStatus, (k + 3) % 4);
            block += k;
            MapSet(d, b, s[K4_CONTEXT], block);
            break;
        }
        // The context would be lost in a bad block.
        if (CheckInitialBad(block, d) == 0) {
            std::snprintf(line, sizeof line, "VFL context block %d is bad on DUT%d \n", (int)block, skt);
            FailDut(d, line);
        }
    }
    for (u32 x = s[K6_REPLACED]; x <= s[K6_REPLACED] + l[K6_REPLACED]; x += 2)
        for (u32 b = 0; b < m_dwTotBankNum; ++b) {
            spent |= !Replace(d, b, x);
            spent |= !Replace(d, b, x + 1);
        }
    if (spent) failVfs();
}

void BBMgr_SAMSUNG_Pocketmory::MakeSpareData(const u8* main, u8* spare, u32 kind) const {
    spare[0] = 0xFF;
    spare[1] = 0x00;
    spare[2] = 0xFF;
    spare[3] = 0xFF;
    u32 sectors, first, header;  // sectors, W offset of sector 0's parity, bytes of W copied
    if (m_mainarea_sz_bytes == 2048) {
        sectors = 4;
        first = 12;
        header = 44;
    } else if (m_mainarea_sz_bytes == 4096) {
        sectors = 8;
        first = 20;
        header = 84;
    } else {
        return;
    }
    u8 wbuf[512];
    std::memset(wbuf, 0xFF, sizeof wbuf);
    if (kind == 1) wbuf[4] = 0x00;
    for (u32 k = 0; k < sectors; ++k) {
        enc_reg(512, main + 512 * k, wbuf + first + 8 * k);
        wbuf[first + 8 * k + 7] = 0x00;
    }
    std::memcpy(spare + 4, wbuf, header);
    u8* tail = spare + 4 + header;
    enc_reg(512, wbuf, tail);
    tail[7] = 0x00;
    std::memcpy(tail + 8, tail, 8);
}

void BBMgr_SAMSUNG_Pocketmory::BuildFlagPage(u32 d, u32 bank) {
    u8* pg = m_PageBuf[d];
    std::memset(pg, 0xFF, m_page_sz_bytes);
    std::memcpy(pg, Cxt(d, bank) + kCxtFlags, 4);
    MakeSpareData(pg, pg + m_mainarea_sz_bytes, 0);
}

void BBMgr_SAMSUNG_Pocketmory::BuildContextPage(u32 d, u32 bank) {
    u8* pg = m_PageBuf[d];
    std::memset(pg, 0xFF, m_page_sz_bytes);
    std::memset(pg, 0x00, m_mainarea_sz_bytes);
    // The record is held as it lies on the device, fields least
    // significant byte first.
    std::memcpy(pg, Cxt(d, bank), kCxtBytes);
    MakeSpareData(pg, pg + m_mainarea_sz_bytes, 1);
}

void BBMgr_SAMSUNG_Pocketmory::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                           ImagePageInfo& info) {
    // The image page, left out while programming when it is blank.
    BlankPageSkip::PageDataGet(block, page, mode, data, info);
    for (u32 b = 0; b < m_dwTotBankNum; ++b) {
        const bool flag = block == m_dwLogBankStart[b] && page == kFlagPage;
        const bool context = block == m_dwLogBankStart[b] + m_dwPartStart[K4_CONTEXT] && page == 0;
        if (!flag && !context) continue;
        for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
            if (flag)
                BuildFlagPage(d, b);
            else
                BuildContextPage(d, b);
            data[d] = m_PageBuf[d];
        }
        mode = DATA_MODE_PER_DUT;
        return;
    }
}
