#include "bbm_schemes/vendor_fs/BBMgr_PantechH9_Skip.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "bbm/BadBlockList.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(118, "Pantech Bad Block Management", "..\\BBMgr_PantechH9_Skip", BBMgr_PantechH9_Skip)

const char* const BBMgr_PantechH9_Skip::m_sBootDMSSSize = "Pantech_Skip: Boot and DMSS Size (in blocks)";
const char* const BBMgr_PantechH9_Skip::m_sData1Size = "Pantech_Skip: Data 1 Size (in blocks)";
const char* const BBMgr_PantechH9_Skip::m_sData2Size = "Pantech_Skip: Data 2 Size (in blocks)";
const char* const BBMgr_PantechH9_Skip::m_nand_nfs_id = "OKNFS1S0";
const char* const BBMgr_PantechH9_Skip::m_OKNFS_SYS_VER = "OKNFS_SYS_FAT_100S";

namespace {
const u32 kPadding = 0xFFFFFFFFu;
const u32 kMainBytes = 2048, kSpareBytes = 64;
const u32 kLayoutBlocks = 2048;  // the regions and selections reach block 2046
const u32 kTableBase = 0x0A00, kTableStride = 0x800;

void Le32(u8* p, u32 v) {
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
    p[2] = (u8)(v >> 16);
    p[3] = (u8)(v >> 24);
}
u32 ReadLe32(const u8* p) { return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24); }

u8 Reverse8(u8 b) {
    u8 r = 0;
    for (int j = 0; j < 8; ++j)
        if (b & (1u << j)) r |= (u8)(0x80u >> j);
    return r;
}
}  // namespace

BBMgr_PantechH9_Skip::BBMgr_PantechH9_Skip(BB_SCHEME_CTOR_ARGS)
    : BadBlockMgr(BB_SCHEME_CTOR_PASS),
      m_Data1Start(384),
      m_Data2Start(1024),
      m_Data2End(2047),
      m_BootDMSSBlocks(0),
      m_Data1Blocks(0),
      m_Data2Blocks(0),
      m_CurSysBlock_p(nullptr),
      m_Built{0, 0, 0, 0},
      m_Rs(6, 0) {}

BBMgr_PantechH9_Skip::~BBMgr_PantechH9_Skip() { ramlog_printf("BBMgr_PantechH9_Skip: dtor\n"); }

void BBMgr_PantechH9_Skip::shm_gen_ecc520(const u8* sector, u8* parity) const {
    // Each byte is a symbol with its bits reversed into symbol bits 9 .. 2.
    u16 sym[520];
    for (u32 k = 0; k < 520; ++k) sym[k] = (u16)(Reverse8(sector[k]) << 2);
    u32 rem[6];
    m_Rs.Remainder(sym, 520, rem);
    // Four zero bits, then the registers from the highest coefficient down,
    // each least significant bit first: 64 bits, most significant first.
    u64 bits = 0;
    for (int r = 5; r >= 0; --r)
        for (u32 n = 0; n < 10; ++n) bits = (bits << 1) | ((rem[r] >> n) & 1u);
    for (u32 i = 0; i < 8; ++i) parity[i] = (u8)(bits >> (56 - 8 * i));
}

void BBMgr_PantechH9_Skip::Initialize() {
    char line[120];
    // The system pages and regions are laid out for one geometry.
    if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes != kSpareBytes || m_dev_blocks < kLayoutBlocks ||
        m_pages_per_block < kSysPages) {
        std::snprintf(line, sizeof line,
                      "Pantech layout needs 2048 + 64-byte pages, %u pages per block and %u blocks, not %u + %u, %u, %u",
                      (unsigned)kSysPages, (unsigned)kLayoutBlocks, (unsigned)m_mainarea_sz_bytes,
                      (unsigned)m_spare_sz_bytes, (unsigned)m_pages_per_block, (unsigned)m_dev_blocks);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, line);
    }
    if (m_blk_bad_max > kTableEntries) {
        std::snprintf(line, sizeof line, "Bad block tables hold %u entries, not the maximum of %u bad blocks",
                      (unsigned)kTableEntries, (unsigned)m_blk_bad_max);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, line);
    }
    SFValueGetPrivate(m_sBootDMSSSize, &m_BootDMSSBlocks, __LINE__, kFile);
    SFValueGetPrivate(m_sData1Size, &m_Data1Blocks, __LINE__, kFile);
    SFValueGetPrivate(m_sData2Size, &m_Data2Blocks, __LINE__, kFile);
    if (m_BootDMSSBlocks > 384) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Too many bytes in Boot and DMSS Code");
    if (m_Data1Blocks > 640) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Data 1 Size too large");
    if (m_Data2Blocks > 1023) BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Data 2 Size too large");
    m_Data1Start = 384;
    m_Data2Start = 1024;
    m_Data2End = 2047;

    if (!m_BlockMap.Alloc(m_flash_api_p, m_dev_blocks) || !m_SysBlock_p.Alloc(m_flash_api_p, kSysBlockBytes) ||
        !m_SysImage_p.Alloc(m_flash_api_p, kSysPages * kSysPageBytes))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Malloc is not successful.");
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        std::memset(m_BlockMap[d], 0xFF, (size_t)m_dev_blocks * 4);
        m_Built[d] = 0;
    }

    // Only each region's data is programmed, and block 0.
    for (u32 b = m_BootDMSSBlocks; b < m_Data1Start; ++b) m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    for (u32 b = m_Data1Start + m_Data1Blocks; b < m_Data2Start; ++b)
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    for (u32 b = m_Data2Start + m_Data2Blocks; b < m_Data2End; ++b)
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, 0, 1);
    m_flash_api_p->BlockEnableCommit();
    BadBlockMgr::Initialize();
    ramlog_printf("Initialize Function Out\n");
}

u32 BBMgr_PantechH9_Skip::NumBlocksProgGet() {
    const u32 room = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    return m_img_blocks < room ? m_img_blocks : room;
}

u32 BBMgr_PantechH9_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_PantechH9_Skip::BlockNumTranslate(u32 logical, u32* physical) {
    if (logical >= m_dev_blocks) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        physical[d] = m_BlockMap[d][logical];
        if (physical[d] == kPadding)
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "A bad block (unused) padding sector is being translated.");
    }
}

void BBMgr_PantechH9_Skip::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                       ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block != 0 || page >= kSysPages) return;
    mode = DATA_MODE_PER_DUT;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        data[d] = m_Built[d] ? m_SysImage_p[d] + kSysPageBytes * page : nullptr;
        if (!data[d]) continue;
        ramlog_printf("\n\n\n SKT num = %d\n\n", (int)SocketNumChange(d + 1));
        for (u32 i = 0; i < kSysPageBytes; ++i) {
            if (i % 16 == 0) ramlog_printf("%08X :", (unsigned)i);
            ramlog_printf("%02X ", data[d][i]);
            if (i % 16 == 15) ramlog_printf("\n");
        }
    }
}

bool BBMgr_PantechH9_Skip::BadBlocksReadNotify() {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) m_Built[d] = 0;
    // When the host stops the job, nothing is built and the answer says so.
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return BMPBufferGenerate();
}

bool BBMgr_PantechH9_Skip::BMPBufferGenerate() {
    bool stop = false;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        init_system_block(d);
        fill_h9_system_parameters(d);
        if (!MapBlocks(d, &stop)) continue;
        gen_nand_system_block_image(d);
        m_Built[d] = 1;
    }
    return stop;
}

void BBMgr_PantechH9_Skip::init_system_block(int d) {
    std::memset(m_SysBlock_p[d], 0xFF, kSysBlockBytes);
    std::memset(m_SysImage_p[d], 0xFF, kSysPages * kSysPageBytes);
    m_CurSysBlock_p = m_SysBlock_p[d];
}

void BBMgr_PantechH9_Skip::fill_h9_system_parameters(int d) {
    u8* s = m_SysBlock_p[d];
    const size_t ver = std::strlen(m_OKNFS_SYS_VER) + 1;
    std::memcpy(s, m_OKNFS_SYS_VER, ver);
    std::memcpy(s + 0x3E00, m_OKNFS_SYS_VER, ver);
    Le32(s + 0x200, 3);
    Le32(s + 0x204, 13);
    Le32(s + 0x208, 11);
    // Each partition: flags, start and size in blocks shifted left by 4.
    static const u32 kParts[3][4] = {{0x210, 1, 383}, {0x2B4, 384, 640}, {0x358, 1024, 1024}};
    for (const auto& p : kParts) {
        Le32(s + p[0], 0x00010001u);
        Le32(s + p[0] + 4, p[1] << 4);
        Le32(s + p[0] + 8, p[2] << 4);
    }
    for (u32 m = 0; m < 3; ++m) {
        u8* t = s + kTableBase + kTableStride * m;
        std::memcpy(t, m_nand_nfs_id, 8);
        Le32(t + 8, 0);
        std::memcpy(t + 0x7F8, m_nand_nfs_id, 8);
    }
}

u32 BBMgr_PantechH9_Skip::getLogicalPartion(u32 block) { return block >= 1024 ? 2 : block >= 384 ? 1 : 0; }

void BBMgr_PantechH9_Skip::add_bad_block(u32 table, u32 block) {
    u8* t = m_CurSysBlock_p + kTableBase + kTableStride * table;
    const u32 n = ReadLe32(t + 8);
    ramlog_printf("add_bad_block drive = %d, bad_block = %d\n", (int)table, (int)block);
    // The listed count is bounded at Initialize by the table's room.
    if (n >= kTableEntries) return;
    Le32(t + 12 + 4 * n, block << 4);
    Le32(t + 8, n + 1);
}

bool BBMgr_PantechH9_Skip::MapBlocks(int d, bool* stop) {
    ramlog_printf("MapBlocks Function In Socket Count = %d\n", d);
    const BadBlkTable* list = m_bad_blk_table[d];
    const u32 n = m_bad_blk_cnt[d];
    u32* map = m_BlockMap[d];
    std::memset(map, 0xFF, (size_t)m_dev_blocks * 4);
    const u32 last = NumBlocksProgGet();
    // Each region: its first block, its logical blocks with data, the end
    // its walk must not pass (0: none), the end of its logical range.
    const u32 regions[3][4] = {{0, m_BootDMSSBlocks, m_Data1Start, m_Data1Start},
                               {m_Data1Start, m_Data1Blocks, m_Data2Start, m_Data2Start},
                               {m_Data2Start, last > m_Data2Start ? last - m_Data2Start : 0, 0, m_dev_blocks}};
    bool whole = true;
    for (const auto& r : regions) {
        u32 p = r[0];
        for (u32 l = r[0]; l < r[0] + r[1] && l < m_dev_blocks; ++l) {
            while (BadBlockList::Contains(list, n, p)) {
                add_bad_block(getLogicalPartion(p), p);
                ++p;
            }
            map[l] = p++;
        }
        if (r[2] && p > r[2] && whole) {
            // Too many bad blocks for this region on this socket: the
            // others go on.
            whole = false;
            if (FailDut(d, "Device Block in block map exceeds device FS start.")) *stop = true;
        }
    }
    return whole;
}

void BBMgr_PantechH9_Skip::gen_nand_system_block_image(int d) {
    const u8* sys = m_SysBlock_p[d];
    for (u32 i = 0; i < kSysPages; ++i) {
        const u8* src = sys + kMainBytes * i;
        u8 w[kSysPageBytes];
        std::memset(w, 0xFF, sizeof w);
        for (u32 k = 0; k < 4; ++k) std::memcpy(w + 528 * k, src + 512 * k, 512);
        if (i < 2) {
            // Main bytes 2000 .. 2003 move into the spare of sector 0.
            std::memcpy(w + 512, src + 2000, 4);
            std::memset(w + 2048, 0xFF, 4);
        }
        u8* out = m_SysImage_p[d] + kSysPageBytes * i;
        for (u32 k = 0; k < 4; ++k) {
            u8* sec = out + 528 * k;
            for (u32 g = 0; g < 520; g += 4)
                for (u32 b = 0; b < 4; ++b) sec[g + b] = w[528 * k + g + 3 - b];
            shm_gen_ecc520(sec, sec + 520);
        }
    }
}
