#include "bbm_schemes/vendor_fs/Voicemate2Core.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "bbm/BadBlockList.h"
#include "bbm_schemes/common/WorkSpaceImage.h"
#include "ecc/LineColumn24.h"
#include "platform/ose.h"

namespace {
const u32 kNone = 0xFFFFFFFFu;

u32 GetBe32(const u8* p) { return ((u32)p[0] << 24) | ((u32)p[1] << 16) | ((u32)p[2] << 8) | p[3]; }
void PutBe32(u8* p, u32 v) {
    p[0] = (u8)(v >> 24);
    p[1] = (u8)(v >> 16);
    p[2] = (u8)(v >> 8);
    p[3] = (u8)v;
}
}  // namespace

Voicemate2Core::Voicemate2Core(BB_SCHEME_CTOR_ARGS, const char* class_name, const char* file)
    : BBMgr_Skip(BB_SCHEME_CTOR_PASS),
      m_DynRegion{},
      m_RegionPair{},
      m_WorkSpace(nullptr),
      m_MainBytes(m_mainarea_sz_bytes),
      m_SpareBytes(m_spare_sz_bytes),
      m_PageBytes(m_mainarea_sz_bytes + m_spare_sz_bytes),
      m_RegionStart(0),
      m_Regions(0),
      m_Sets{},
      m_SetCount(0),
      m_Slots(0),
      m_ClassName(class_name),
      m_File(file) {}

Voicemate2Core::~Voicemate2Core() { ramlog_printf("%s: dtor\n", m_ClassName); }

u32 Voicemate2Core::tools_calculate_ecc(const u8* data, u32 n) { return LineColumnEcc24(data, n); }

u32 Voicemate2Core::Search_Valid_Block(int d, u32 b) const {
    while (BadBlockList::Contains(m_bad_blk_table[d], m_bad_blk_cnt[d], b)) ++b;
    return b;
}

u32 Voicemate2Core::Assign_Dynamic_Region(int d, u32 b, u32 n) const {
    for (;;) {
        u32 s = 0;
        for (u32 i = 0; i < n; ++i)
            if (BadBlockList::Contains(m_bad_blk_table[d], m_bad_blk_cnt[d], b + i)) s = i + 1;
        if (s == 0) return b;
        b += s;
    }
}

void Voicemate2Core::Initialize() {
    m_MainBytes = m_mainarea_sz_bytes;
    m_SpareBytes = m_spare_sz_bytes;
    m_PageBytes = m_MainBytes + m_SpareBytes;
    SetLayout();
    char line[120];
    // The management page lists every bad block from byte 256.
    if (256 + 4 * (u64)m_blk_bad_max > m_PageBytes) {
        std::snprintf(line, sizeof line, "Management page of %u bytes cannot list %u bad blocks",
                      (unsigned)m_PageBytes, (unsigned)m_blk_bad_max);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, m_File, line);
    }
    if (!m_MgmtPage.Alloc(m_flash_api_p, m_PageBytes))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_File, "Malloc is not successful.");
    const u32 B = BlockBytes();
    m_WorkSpace = WorkSpaceImage::Get(m_flash_api_p, m_Slots * B, m_File);
    for (u32 s = 0; s < m_SetCount; ++s)
        for (u32 i = 0; i < m_Sets[s].count; ++i)
            WorkSpaceImage::Read(m_flash_api_p, m_Sets[s].blocks[i] * B, Slot(m_Sets[s].slot + i), B, m_File);
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, 65, 1);
    m_flash_api_p->BlockEnableCommit();
    BadBlockMgr::Initialize();
}

u32 Voicemate2Core::NumBlocksProgGet() { return m_dev_blocks; }

u32 Voicemate2Core::NumBlocksReadGet() { return NumBlocksProgGet(); }

void Voicemate2Core::StoreAddress(int d, u32 slot, u32 block) {
    const u32 off = slot < 100 ? 10 + 4 * slot : slot < 200 ? 128 + 4 * (slot - 100) : 256 + 4 * (slot % 200);
    PutBe32(m_MgmtPage[d] + off, BlockAddr(block));
}

u32 Voicemate2Core::SkipClamped(int d, u32 logical, u32 start, u32 clamp) const {
    const u64 p = BadBlockList::SkipTarget(m_bad_blk_table[d], m_bad_blk_cnt[d], logical, start);
    return p > clamp ? clamp : (u32)p;
}

u32 Voicemate2Core::RegionTranslate(int d, u32 L) const {
    const u32 m = (L - m_RegionStart) / kRegionBlocks, r = (L - m_RegionStart) % kRegionBlocks;
    const u32 base = m_RegionStart + kRegionBlocks * m;
    const u32 R0 = m_RegionPair[d][m][0], R1 = m_RegionPair[d][m][1];
    switch (r) {
        case 0: return R0;
        case 1: return R0 + 1;
        case 2: return R1;
        case 3: return R1 + 1;
        default: break;
    }
    // The table area after the pairs, then the rest of the region.
    if (r < 68) return SkipClamped(d, R1 + 2 + (r - 4), R1 + 2, base + 67);
    return SkipClamped(d, L, base + 68, base + kRegionBlocks - 1);
}

void Voicemate2Core::BlockNumTranslate(u32 logical, u32* physical) {
    if (logical >= m_dev_blocks) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, m_File, nullptr);
    const u32 end = m_RegionStart + kRegionBlocks * m_Regions;
    if (logical >= m_RegionStart && logical < end) {
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = RegionTranslate(d, logical);
        return;
    }
    FixedTranslate(logical, physical);
}

void Voicemate2Core::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                 ImagePageInfo& info) {
    if (page == 0 && (block == 0 || block == 65)) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        mode = DATA_MODE_PER_DUT;
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_MgmtPage[d];
        return;
    }
    for (u32 s = 0; s < m_SetCount; ++s)
        for (u32 i = 0; i < m_Sets[s].count; ++i)
            if (m_Sets[s].blocks[i] == block) {
                BadBlockMgr::PageDataGet(block, page, mode, data, info);
                mode = DATA_MODE_PER_DUT;
                for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = Copy(s, d, i) + (size_t)page * m_PageBytes;
                return;
            }
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
}

void Voicemate2Core::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        std::memset(m_MgmtPage[d], 0xFF, m_PageBytes);
        std::memcpy(m_MgmtPage[d], "Voicemate2", 10);
        FixedSlots(d);
    }
    const u32 B = BlockBytes();
    for (u32 s = 0; s < m_SetCount; ++s)
        for (int d = 0; d < MAX_SOCKET_NUM; ++d)
            for (u32 i = 0; i < m_Sets[s].count; ++i) std::memcpy(Copy(s, d, i), Slot(m_Sets[s].slot + i), B);
}

bool Voicemate2Core::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        u8* pg = m_MgmtPage[d];
        DynamicSlots(d);
        PutBe32(pg + 124, tools_calculate_ecc(pg, 128));
        for (u32 m = 0; m < m_Regions; ++m) {
            const u32 base = m_RegionStart + kRegionBlocks * m;
            const u32 R0 = Assign_Dynamic_Region(d, base, 2);
            const u32 R1 = Assign_Dynamic_Region(d, R0 + 2, 2);
            m_RegionPair[d][m][0] = R0;
            m_RegionPair[d][m][1] = R1;
            const u32 G = Search_Valid_Block(d, base + 68);
            StoreAddress(d, 100 + 6 * m, R0);
            StoreAddress(d, 101 + 6 * m, R1);
            StoreAddress(d, 102 + 6 * m, base + 68);
            StoreAddress(d, 103 + 6 * m, G);
            StoreAddress(d, 104 + 6 * m, Search_Valid_Block(d, G + 1));
            StoreAddress(d, 105 + 6 * m, base + kRegionBlocks);
        }
        PutBe32(pg + 252, tools_calculate_ecc(pg + 128, 128));
        // Bounded at Initialize: 256 + 4 x the most listed fits the page.
        for (u32 k = 0; k < m_bad_blk_cnt[d]; ++k)
            PutBe32(pg + 256 + 4 * k, BlockAddr(m_bad_blk_table[d][k].dwBadBlk));
    }
    // Each region's address blocks 0, 1 and 68 (their codes in blocks 2, 3
    // and 69) follow the translation.
    for (u32 m = 0; m < m_Regions; ++m) {
        const u32 set = m_SetCount - m_Regions + m;
        Retarget(set, 0, 2, nullptr);
        Retarget(set, 1, 3, nullptr);
        Retarget(set, 4, 5, nullptr);
    }
    RetargetFixed();
    return false;
}

void Voicemate2Core::Retarget(u32 set, u32 addr, u32 code, const u32* target) {
    const u32 B = BlockBytes(), BB = BlockAddr(1);
    for (u32 o = 0; o + 4 <= B; o += 4) {
        const u32 w = GetBe32(Copy(set, 0, addr) + o);
        if (w == kNone) continue;
        const u32 lb = w / BB;
        // A word naming no block of this device is no address: it stays.
        if (lb >= m_dev_blocks) continue;
        u32 phys[MAX_SOCKET_NUM];
        if (target)
            std::memcpy(phys, target, sizeof phys);
        else
            BlockNumTranslate(lb, phys);
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            if (phys[d] == lb) continue;
            u8* at = Copy(set, d, addr) + o;
            PutBe32(at, w + (phys[d] - lb) * BB);
            PutBe32(Copy(set, d, code) + o, tools_calculate_ecc(at, 4));
        }
    }
}
