#include "bbm_schemes/vendor_fs/BBMgr_Skip_Avaya.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "bbm/BadBlockList.h"
#include "ecc/BCH.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(267, "Skip Avaya", "..\\BBMgr_Skip_Avaya", BBMgr_Skip_Avaya)

namespace {
const u32 kUnused = 0xFFFFFFFFu;
const u32 kMagic = 0xB005F1ADu;
const u32 kMainBytes = 2048, kSpareBytes = 64;
const u32 kDirAlloc = 1812, kDirUsed = 4 * BBMgr_Skip_Avaya::kDirBytes;
const char* const kNames[BBMgr_Skip_Avaya::kEntries] = {"boot1", "boot2", "ctrl",  "nvdata", "k0",
                                                         "k1",    "root0", "root1", "AvayaFS"};

void Le32(u8* p, u32 v) {
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
    p[2] = (u8)(v >> 16);
    p[3] = (u8)(v >> 24);
}
}  // namespace

BBMgr_Skip_Avaya::BBMgr_Skip_Avaya(BB_SCHEME_CTOR_ARGS)
    : BBMgr_Skip(BB_SCHEME_CTOR_PASS), m_blocksize(0), m_PartsUsed(0) {
    for (u32 n = 0; n < kParts; ++n) {
        m_PartStart[n] = m_PartEnd[n] = kUnused;
        m_PartLength[n] = 0;
        m_PartGap[n] = 0;
    }
}

BBMgr_Skip_Avaya::~BBMgr_Skip_Avaya() { ramlog_printf("BBMgr_Skip: dtor\n"); }

void BBMgr_Skip_Avaya::Initialize() {
    char line[120];
    // The directory page's parity windows are laid out for one geometry.
    if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes != kSpareBytes) {
        std::snprintf(line, sizeof line, "Boot directory page needs 2048 + 64 bytes, not %u + %u",
                      (unsigned)m_mainarea_sz_bytes, (unsigned)m_spare_sz_bytes);
        BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, kFile, line);
    }
    BadBlockMgr::Initialize();
    for (u32 n = 0; n < kParts; ++n) {
        char name[40];
        std::snprintf(name, sizeof name, "QMP Partition %u Start", (unsigned)n + 1);
        if (!m_flash_api_p->FeatureValueGet(name, &m_PartStart[n])) m_PartStart[n] = kUnused;
        std::snprintf(name, sizeof name, "QMP Partition %u End", (unsigned)n + 1);
        if (!m_flash_api_p->FeatureValueGet(name, &m_PartEnd[n])) m_PartEnd[n] = kUnused;
        std::snprintf(name, sizeof name, "QMP Partition %u Length", (unsigned)n + 1);
        if (!m_flash_api_p->FeatureValueGet(name, &m_PartLength[n])) m_PartLength[n] = 0;
    }

    // The partitions in use are 1 .. K (the directory names the first nine),
    // each inside the device, its data inside it, and each starting just
    // above its predecessor's end.
    auto used = [&](u32 n) { return m_PartStart[n] != kUnused && m_PartEnd[n] != kUnused; };
    m_PartsUsed = 0;
    while (m_PartsUsed < kParts && used(m_PartsUsed)) ++m_PartsUsed;
    if (m_PartsUsed < kEntries) {
        std::snprintf(line, sizeof line, "Boot directory needs partitions 1 to 9, partition %u is not set",
                      (unsigned)m_PartsUsed + 1);
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
    }
    for (u32 n = m_PartsUsed; n < kParts; ++n)
        if (used(n)) {
            std::snprintf(line, sizeof line, "Partition %u is set but partition %u is not", (unsigned)n + 1,
                          (unsigned)m_PartsUsed + 1);
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
        }
    for (u32 n = 0; n < m_PartsUsed; ++n) {
        if (m_PartStart[n] > m_PartEnd[n] || m_PartEnd[n] >= m_dev_blocks) {
            std::snprintf(line, sizeof line, "Partition %u (blocks %u to %u) lies outside the %u-block device",
                          (unsigned)n + 1, (unsigned)m_PartStart[n], (unsigned)m_PartEnd[n], (unsigned)m_dev_blocks);
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, line);
        }
        if (m_PartLength[n] > m_PartEnd[n] - m_PartStart[n] + 1)
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Partition length exceeds partition size.");
    }
    for (u32 j = 0; j + 1 < m_PartsUsed; ++j)
        if (m_PartStart[j + 1] != m_PartEnd[j] + 1) {
            m_flash_api_p->EvtLogPost("BBMgr_Skip_Avaya::Initialize===> Partition table check failed!");
            std::snprintf(line, sizeof line, "Partition %u start %u not contiguous with Parition %u end %u\n",
                          (unsigned)j + 1, (unsigned)m_PartStart[j + 1], (unsigned)j, (unsigned)m_PartEnd[j]);
            m_flash_api_p->EvtLogPost(line);
            BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, kFile, nullptr);
        }
    if (!m_DirHead_p && !m_DirHead_p.Take(m_flash_api_p, kDirAlloc))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Malloc is not successful.");
    std::memset(m_DirHead_p.bytes(), 0, kDirUsed);
    if (!m_DirPage_p.Alloc(m_flash_api_p, m_mainarea_sz_bytes + m_spare_sz_bytes + 100))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Malloc is not successful.");

    // Program list: each partition's data blocks, and block 0.
    for (u32 n = 0; n < m_PartsUsed; ++n) {
        const u32 from = n == 0 ? 0 : m_PartStart[n - 1] + m_PartLength[n - 1];
        m_PartGap[n] = m_PartStart[n] - from;
        for (u32 b = from; b < m_PartStart[n]; ++b) m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
        m_flash_api_p->BlockEnableCommit();
    }
    const u32 last = m_PartsUsed - 1;
    for (u32 b = m_PartStart[last] + m_PartLength[last]; b < m_dev_blocks; ++b)
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    m_blocksize = m_pages_per_block * m_mainarea_sz_bytes;
    ramlog_printf("m_blocksize = 0x%X\n", (unsigned)m_blocksize);
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, 0, 1);
    m_flash_api_p->BlockEnableCommit();
}

u32 BBMgr_Skip_Avaya::NumBlocksProgGet() { return BBMgr_Skip::NumBlocksProgGet(); }

u32 BBMgr_Skip_Avaya::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_Skip_Avaya::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return GenerateHead();
}

bool BBMgr_Skip_Avaya::GenerateHead() {
    bool stop = false;
    std::memset(m_DirHead_p.bytes(), 0, kDirUsed);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const BadBlkTable* list = m_bad_blk_table[d];
        const u32 n = m_bad_blk_cnt[d];
        // Each partition's first and last block on this DUT after the skip.
        u64 first[kEntries], last[kEntries];
        bool fits = true;
        for (u32 j = 0; j < kEntries; ++j) {
            first[j] = BadBlockList::SkipTarget(list, n, m_PartStart[j], 0);
            last[j] = BadBlockList::SkipTarget(list, n, m_PartEnd[j], 0);
            if (last[j] >= m_dev_blocks) fits = false;
        }
        u8* dir = m_DirHead_p.bytes() + kDirBytes * d;
        if (!fits) {
            char text[80];
            std::snprintf(text, sizeof text, "Partitions pass the device end on Skt%u",
                          (unsigned)SocketNumChange(d + 1));
            if (FailDut(d, text)) stop = true;
            continue;
        }
        Le32(dir, kMagic);
        Le32(dir + 4, kEntries);
        u32 offset = 0, extent = 0;
        for (u32 j = 0; j < kEntries; ++j) {
            u32 start;
            if (j == 0) {
                offset = m_blocksize * (u32)first[0];
                start = (u32)first[0];
            } else {
                offset += extent;
                start = offset / m_blocksize;
            }
            extent = m_blocksize * ((u32)last[j] - start + 1);
            u8* e = dir + 8 + 28 * j;
            Le32(e, offset);
            Le32(e + 4, m_blocksize * m_PartLength[j]);
            Le32(e + 8, extent);
            std::strncpy(reinterpret_cast<char*>(e + 12), kNames[j], 16);
        }
    }
    return stop;
}

void BBMgr_Skip_Avaya::BuildDirPage(int d) {
    u8* page = m_DirPage_p[d];
    std::memset(page, 0xFF, m_DirPage_p.Bytes());
    std::memcpy(page, m_DirHead_p.bytes() + kDirBytes * d, kDirBytes);
    u8* spare = page + m_mainarea_sz_bytes;
    spare[1] = 0x85;
    spare[2] = 0x19;
    codeparams cp;
    build_bch_encoder(&cp);
    const u32 q = m_mainarea_sz_bytes / 4, sq = m_spare_sz_bytes / 4;
    for (u32 j = 0; j < 4; ++j) bch_compute_checks(&cp, page + q * j, spare + sq * j + 3);
}

void BBMgr_Skip_Avaya::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                   ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block != 0 || page != 0) return;
    mode = DATA_MODE_PER_DUT;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        BuildDirPage(d);
        data[d] = m_DirPage_p[d];
    }
}
