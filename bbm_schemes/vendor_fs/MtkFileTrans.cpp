#include "bbm_schemes/vendor_fs/MtkFileTrans.h"

#include <cstdio>
#include <cstring>

#include "ImagePageInfo.h"
#include "bbm/BadBlockList.h"
#include "bbm_schemes/vendor_fs/MtkSpare.h"
#include "platform/ose.h"

const char* const MtkFileTrans::kNoMemory = "Malloc is not successful.";

namespace {

const char kStartBeyond[] = "Partition Address exceeds device size.";
const char kFsTooMany[] = "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n";
const char kNotEnough[] = "Not enough blocks on SKT %d \n";
const u32 kUnused = 0xFFFFFFFFu;
const u32 kUnmapped = PartitionCore::MAP_UNMAPPED;

enum PageKind { PK_BOOT, PK_FOTA, PK_SPACE, PK_LIST, PK_TABLE, PK_PATTERN };

}  // namespace

MtkFileTrans::MtkFileTrans(BB_SCHEME_CTOR_ARGS, const char* file, bool fdm45)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_PASS),
      m_Version(0),
      m_Feature(0),
      m_Codepart_num(0),
      m_FS_Start(0),
      m_region_num(0),
      m_logical_blk_num(0),
      m_bFSExist(0),
      m_file(file),
      m_fdm45(fdm45),
      m_DutFailed{false, false, false, false} {
    for (u32 i = 0; i < MAX_PARTITIONS; ++i) {
        m_PartStart[i] = 0;
        m_PartSize[i] = 0;
        m_PartCodeFlag[i] = 0;
        m_PartMFlag[i] = 0;
        m_PartMaxBlocks[i] = 0;
        m_Attr[i] = 0;
    }
}

MtkFileTrans::~MtkFileTrans() {}

void MtkFileTrans::OptionError(u16 line, const char* fmt, u32 a, u32 b, u32 c) {
    char msg[200];
    std::snprintf(msg, sizeof msg, fmt, (unsigned)a, (unsigned)b, (unsigned)c);
    BBErrorReport(ERR_ALGO_FAIL, line, m_file, msg);
}

bool MtkFileTrans::Fail(u32 d, const char* fmt, u32 a, u32 b, u32 c) {
    if (m_DutFailed[d]) return false;
    m_DutFailed[d] = true;
    char text[160];
    std::snprintf(text, sizeof text, fmt, (int)a, (int)b, (int)c);
    return FailDut(d, text);
}

MtkFsArea::Area MtkFileTrans::FsArea() const {
    MtkFsArea::Area a;
    a.logical_start = m_FS_Start;
    a.physical_start = m_FS_Start;
    a.regions = m_region_num;
    a.logical_blocks = m_logical_blk_num;
    a.table = static_cast<const u32*>(m_Table.get());
    return a;
}

MtkPages::Layout MtkFileTrans::PageLayout(u32 feature) const {
    MtkPages::Layout l;
    l.start = m_PartStart;
    l.size = m_PartSize;
    l.attr = m_Attr;
    l.max_blks = m_PartMaxBlocks;
    l.n = m_Codepart_num;
    l.feature = feature;
    l.v306 = false;
    l.u_image = -1;
    // The block tables hold a quarter of the main area's words in entries.
    l.main_bytes = m_mainarea_sz_words;
    return l;
}

// ---------------------------------------------------------------------------
// Initialize

void MtkFileTrans::ReadOptions() {
    static const char* const kFields[2][5] = {
        {"Start", "Size", "CodeFlag", "MFlag", nullptr},
        {"Start", "Size", "CodeFlag", "MRFlag", "Max blocks"},
    };
    const char* const* fields = kFields[m_fdm45 ? 1 : 0];
    for (u32 i = 0; i < MAX_PARTITIONS; ++i) {
        u32* out[5] = {&m_PartStart[i], &m_PartSize[i], &m_PartCodeFlag[i], &m_PartMFlag[i], &m_PartMaxBlocks[i]};
        for (u32 f = 0; f < 5 && fields[f]; ++f) {
            char name[48];
            std::snprintf(name, sizeof name, "MTK Partition %u %s", (unsigned)(i + 1), fields[f]);
            SFValueGetPrivate(name, out[f], __LINE__, m_file);
        }
        if (m_PartStart[i] > m_dev_blocks && m_PartStart[i] != kUnused)
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_file, kStartBeyond);
    }
    if (m_fdm45) {
        SFValueGetPrivate("Version", &m_Version, __LINE__, m_file);
        SFValueGetPrivate("Feature set", &m_Feature, __LINE__, m_file);
    }
    for (u32 i = 0; i < MAX_PARTITIONS; ++i) {
        const u32 f = m_PartMFlag[i];
        m_Attr[i] = f == 1 ? (u32)MtkPages::ATTR_BLOCK_LIST : (m_fdm45 && f == 2) ? (u32)MtkPages::ATTR_RESB : 0u;
    }

    // The first partition without the code flag is the file system.
    m_FS_Start = m_dev_blocks;
    for (u32 i = 0; i < MAX_PARTITIONS; ++i) {
        if (m_PartCodeFlag[i] != 0) continue;
        if (m_PartStart[i] != kUnused) {
            m_FS_Start = m_PartStart[i];
            m_bFSExist = 1;
            m_region_num = m_PartSize[i] / MtkFsArea::REGION_BLOCKS;
            m_Codepart_num = i;
            m_logical_blk_num = m_fdm45 ? m_PartMaxBlocks[i] : m_PartMFlag[i];
            if (!m_fdm45)
                ramlog_printf("m_region_num = %d, m_logical_blk_num = %d, m_Codepart_num = %d\n", (int)m_region_num,
                              (int)m_logical_blk_num, (int)m_Codepart_num);
        }
        break;
    }
}

void MtkFileTrans::ChainRange(u32& k0, u32& k_end) const {
    k_end = MAX_PARTITIONS;
    for (u32 k = 2; k < MAX_PARTITIONS; ++k)
        if (m_PartCodeFlag[k] != 1) {
            k_end = k;
            break;
        }
    // Only the code partitions before the file system are chained.
    if (m_bFSExist && k_end > m_Codepart_num) k_end = m_Codepart_num;
    k0 = k_end;
    for (u32 k = 2; k < k_end; ++k)
        if (m_PartMaxBlocks[k] != 0) {
            k0 = k;
            break;
        }
}

u32 MtkFileTrans::CodeCount() const {
    if (m_bFSExist) return m_Codepart_num;
    if (!FotaLayout()) return 0;
    u32 k0, k_end;
    ChainRange(k0, k_end);
    return k_end;
}

void MtkFileTrans::CheckLayout() {
    for (u32 i = 0; i < MAX_PARTITIONS; ++i)
        if (m_PartStart[i] != kUnused && (u64)m_PartStart[i] + m_PartSize[i] > m_dev_blocks)
            OptionError(__LINE__, "MTK Partition %u (start %u, size %u) ends beyond the device", i + 1, m_PartStart[i],
                        m_PartSize[i]);
    const u32 n = CodeCount();
    for (u32 i = 0; i < n; ++i) {
        if (m_PartStart[i] == kUnused)
            OptionError(__LINE__, "MTK Partition %u is a code partition to be placed but has no start", i + 1);
        if ((u64)m_PartStart[i] + m_PartSize[i] > m_FS_Start)
            OptionError(__LINE__, "MTK Partition %u (start %u, size %u) runs into the file system", i + 1,
                        m_PartStart[i], m_PartSize[i]);
    }
    if (FotaLayout()) {
        u32 k0, k_end;
        ChainRange(k0, k_end);
        if (k0 < k_end && m_PartStart[k0 - 1] == kUnused)
            OptionError(__LINE__, "MTK Partition %u heads the FOTA chain but has no start", k0);
        // Each chained partition follows its predecessor's first block.
        for (u32 k = k0; k < k_end; ++k)
            if (m_PartStart[k - 1] >= m_dev_blocks)
                OptionError(__LINE__,
                            "MTK Partition %u starts at block %u, the device's end: partition %u chained after it "
                            "has no block to follow",
                            k, m_PartStart[k - 1], k + 1);
    }
    if (!m_bFSExist) return;
    const u32 r = m_region_num, l = m_logical_blk_num;
    if (l > 0 && r == 0)
        OptionError(__LINE__,
                    "%u logical file-system blocks, but the file-system partition of %u blocks holds no region "
                    "of 256 blocks",
                    l, m_PartSize[m_Codepart_num]);
    if ((s64)r * MtkFsArea::REGION_CAPACITY < (s64)l)
        OptionError(__LINE__, "%u file-system blocks exceed the %u blocks that %u regions offer", l,
                    r * MtkFsArea::REGION_CAPACITY, r);
    if ((u64)m_FS_Start + l + r > m_dev_blocks)
        OptionError(__LINE__, "%u file-system blocks and %u pattern blocks from block %u pass the device", l, r,
                    m_FS_Start);
    if (l > 0 && (u64)m_FS_Start + l + r >= m_img_blocks)
        OptionError(__LINE__, "The file-system block table (block %u) lies outside the image of %u blocks",
                    m_FS_Start + l + r, m_img_blocks);
}

void MtkFileTrans::ReadBlockTable() {
    const u32 l = m_logical_blk_num;
    if (!m_bFSExist || l == 0) return;
    if (!m_Table.Take(m_flash_api_p, 4 * l)) BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_file, kNoMemory);
    const u64 at = (u64)m_page_sz_bytes * m_pages_per_block * (m_FS_Start + l + m_region_num);
    u8* raw = m_Table.bytes();
    m_Image.Read(at, 4 * l, raw, "the file-system block table");
    u32* t = static_cast<u32*>(m_Table.get());
    const u32 limit = m_region_num * MtkFsArea::REGION_CAPACITY;
    for (u32 i = 0; i < l; ++i) {
        t[i] = GetLE32(raw + 4 * i);
        if (t[i] >= limit) {
            char msg[160];
            std::snprintf(msg, sizeof msg,
                          "bad image content: file-system block table entry %u is %u, at or beyond the %u blocks "
                          "of the regions",
                          (unsigned)i, (unsigned)t[i], (unsigned)limit);
            BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, m_file, msg);
        }
    }
}

void MtkFileTrans::SelectBlocks() {
    FlashProgAPI* h = m_flash_api_p;
    for (u32 i = 0; i < m_Codepart_num; ++i) h->BlockEnableSet(BLK_LIST_PROGRAM, m_PartStart[i], 1);
    if (!m_bFSExist) return;
    const u32 pattern0 = m_FS_Start + m_logical_blk_num;
    for (u32 r = 0; r < m_region_num; ++r) h->BlockEnableSet(BLK_LIST_PROGRAM, pattern0 + r, 1);
    // With no code partition the gap before the file system starts at block 0.
    const u32 n = m_Codepart_num;
    const u32 gap = n ? m_PartStart[n - 1] + m_PartSize[n - 1] : 0;
    for (u32 b = gap; b < m_FS_Start; ++b) h->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    if (!m_fdm45 && gap < m_FS_Start)
        ramlog_printf("nBlk = %d, m_FS_Start = %d\n", (int)gap, (int)m_FS_Start);
    const u32 tail = pattern0 + m_region_num;
    for (u32 b = tail; b < m_dev_blocks; ++b) h->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    if (!m_fdm45 && tail < m_dev_blocks)
        ramlog_printf("nBlk = %d, m_dev_blocks = %d\n", (int)tail, (int)m_dev_blocks);
    h->BlockEnableCommit();
}

void MtkFileTrans::Initialize() {
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes < 512 || m_spare_sz_bytes < MtkSpare::SpareBytesNeeded(m_mainarea_sz_words))
        OptionError(__LINE__, "Pages of %u main and %u spare bytes cannot carry the MTK spare codes",
                    m_mainarea_sz_bytes, m_spare_sz_bytes);
    m_Image.Set(m_flash_api_p, m_file, (u64)m_img_blocks * m_pages_per_block * m_page_sz_bytes, false);
    ReadOptions();
    CheckLayout();
    m_BlockMap.Allocate(m_flash_api_p, m_dev_blocks, m_file, PartitionCore::PerDutBlockMap::FILL_UNMAPPED,
                        kNoMemory);
    if (!m_PageBuf.Alloc(m_flash_api_p, m_page_sz_bytes, 0xFF)) BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_file, kNoMemory);
    if (m_bFSExist && !m_BadBlksInRegion.Alloc(m_flash_api_p, m_region_num + 1u))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_file, kNoMemory);
    ReadBlockTable();
    SelectBlocks();
}

// ---------------------------------------------------------------------------
// Detection and mapping

bool MtkFileTrans::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) m_DutFailed[d] = false;
    bool stop = false;
    if (m_bFSExist) {
        const MtkFsArea::Area a = FsArea();
        const u32 allowance = m_region_num * MtkFsArea::REGION_CAPACITY - m_logical_blk_num;
        for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
            const u32 count = MtkFsArea::AreaBadCount(a, m_bad_blk_table[d], m_bad_blk_cnt[d]);
            if (count > allowance) stop |= Fail(d, kFsTooMany, count, SocketNumChange(d + 1), allowance);
        }
    }
    if (stop) return true;
    return MapBlocks();
}

bool MtkFileTrans::MapCodeArea(u32 d) {
    u32* map = m_BlockMap[d];
    const BadBlkTable* list = m_bad_blk_table[d];
    const u32 cnt = m_bad_blk_cnt[d];
    const u32* start = m_PartStart;
    const u32* size = m_PartSize;
    auto skip = [&](u32 from, u32 to) {
        for (u32 l = from; l < to && l < m_dev_blocks; ++l) {
            const u64 v = BadBlockList::SkipTarget(list, cnt, l, 0);
            if (v < m_dev_blocks) map[l] = (u32)v;
        }
    };
    if (!FotaLayout()) {
        skip(0, m_FS_Start);
    } else {
        u32 k0, k_end;
        ChainRange(k0, k_end);
        skip(0, k0 == k_end ? m_FS_Start : start[k0]);
        // Each chained partition from the end of the previous one's extent,
        // or right after its last block.
        for (u32 k = k0; k < k_end; ++k) {
            const u32 p = k - 1;
            const u32 first = map[start[p]];
            const u32 last = size[p] ? map[start[p] + size[p] - 1] : first;
            if (first == kUnmapped || last == kUnmapped) return false;
            u64 v = m_PartMaxBlocks[p] ? (u64)first + m_PartMaxBlocks[p] : (u64)last + 1;
            for (u32 l = start[k]; l < start[k] + size[k]; ++l, ++v) {
                while (v < m_dev_blocks && BadBlockList::Contains(list, cnt, (u32)v)) ++v;
                if (v >= m_dev_blocks) return false;
                map[l] = (u32)v;
            }
        }
    }
    // Every block of a code partition is placed, below the file system, and
    // no two programmed blocks share a physical block (a partition pushed
    // past its extent would run into the next one).
    const u32 n = CodeCount();
    const u32 limit = m_bFSExist ? m_FS_Start : m_dev_blocks;
    u32 end = 0;
    for (u32 i = 0; i < n; ++i)
        if (start[i] + size[i] > end) end = start[i] + size[i];
    s64 prev = -1;
    for (u32 l = 0; l < end; ++l) {
        const u32 v = map[l];
        if (v == kUnmapped) {
            for (u32 i = 0; i < n; ++i)
                if (l >= start[i] && l - start[i] < size[i]) return false;
            continue;
        }
        if (v >= limit || (s64)v <= prev) return false;
        prev = v;
    }
    // The space page gives each partition from 2 its reserved extent: its
    // blocks must end inside it.
    if (FotaLayout())
        for (u32 i = 2; i < n; ++i)
            if (m_PartMaxBlocks[i] && size[i] &&
                (u64)map[start[i] + size[i] - 1] >= (u64)map[start[i]] + m_PartMaxBlocks[i])
                return false;
    return true;
}

bool MtkFileTrans::MapBlocks() {
    bool stop = false;
    const MtkFsArea::Area a = FsArea();
    for (u32 d = 0; d < MAX_SOCKET_NUM && !stop; ++d) {
        u32* map = m_BlockMap[d];
        for (u32 b = 0; b < m_dev_blocks; ++b) map[b] = kUnmapped;
        if (!MapCodeArea(d)) {
            stop |= Fail(d, kNotEnough, SocketNumChange(d + 1));
            continue;
        }
        if (!m_bFSExist || m_DutFailed[d]) continue;
        const BadBlkTable* list = m_bad_blk_table[d];
        const u32 cnt = m_bad_blk_cnt[d];
        const bool placed = MtkFsArea::Place(a, list, cnt, m_BadBlksInRegion[d], map);
        if (!m_fdm45)
            for (u32 r = 0; r < m_region_num; ++r)
                ramlog_printf("m_BadBlksInRegion[%d][%d] = %d\n", (int)d, (int)r, (int)m_BadBlksInRegion[d][r]);
        if (!placed)
            stop |= Fail(d, kFsTooMany, MtkFsArea::AreaBadCount(a, list, cnt), SocketNumChange(d + 1),
                         m_region_num * MtkFsArea::REGION_CAPACITY - m_logical_blk_num);
    }
    return stop;
}

void MtkFileTrans::BlockNumTranslate(u32 logical, u32* physical) {
    if (logical >= m_dev_blocks || !m_BlockMap.Allocated()) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, m_file, nullptr);
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        const u32 v = m_BlockMap[d][logical];
        if (v == kUnmapped) {
            ramlog_printf("unused %d blk in %d has called\n", (int)logical, (int)d);
            physical[d] = m_dev_blocks - 1;
        } else {
            physical[d] = v;
        }
    }
}

void MtkFileTrans::BlockNumTranslate(u32 logical, u32* physical, u32 start) {
    (void)start;
    BlockNumTranslate(logical, physical);
}

// ---------------------------------------------------------------------------
// Pages

void MtkFileTrans::BuildPage(u32 d, const u8* image_page, u32 page, int kind, u32 arg) {
    u8* buf = m_PageBuf[d];
    std::memcpy(buf, image_page, m_page_sz_bytes);
    MtkPages::Refs r;
    r.phys = m_BlockMap[d];
    r.ref = m_BlockMap[d];
    r.blocks = m_dev_blocks;
    bool pattern = false;
    u32 value = 0;
    switch (kind) {
        case PK_BOOT: {
            // Entries 1 to 6: the blocks after block 0 that lie in partition 1.
            const u32 bounds[2] = {0, m_PartSize[0]};
            MtkPages::Layout l = PageLayout(3);
            l.start = bounds;
            MtkPages::BootRecords(buf, l, r, nullptr);
            break;
        }
        case PK_FOTA:
            // The header text only; the page keeps the image's spare.
            MtkPages::FotaHeader(buf);
            return;
        case PK_SPACE: MtkPages::SpacePage(buf, PageLayout(2), r); break;
        case PK_LIST:
            if (m_fdm45) {
                MtkPages::ListPage(buf, PageLayout(arg), r);
            } else {
                // Scheme 99's trailer is 16 bits: bytes 162 and 163 stay the image's.
                const u8 keep[2] = {buf[162], buf[163]};
                MtkPages::ListPage(buf, PageLayout(3), r);
                buf[162] = keep[0];
                buf[163] = keep[1];
            }
            break;
        case PK_TABLE: MtkPages::BlockListPage(buf, PageLayout(3), r, arg, page); break;
        case PK_PATTERN:
            value = MtkFsArea::PATTERN_BASE + m_BadBlksInRegion[d][arg];
            if (!m_fdm45)
                ramlog_printf("m_BadBlksInRegion[%d][%d] = %d (%d)\n", (int)d, (int)arg,
                              (int)m_BadBlksInRegion[d][arg], (int)value);
            MtkPages::PatternValue(buf, value);
            pattern = true;
            break;
        default: break;
    }
    // A large page is one of 2048 words: four sector codes (two in a
    // pattern page).
    MtkSpare::Geometry g = {m_mainarea_sz_words, m_spare_sz_bytes, m_spare_sz_words, false};
    g.map_sectors = 2;
    u8* spare = buf + m_mainarea_sz_bytes;
    if (m_fdm45 && m_Version == 2)
        MtkSpare::SetSpareAreaValues_Ver2(g, buf, spare, pattern);
    else
        MtkSpare::SetSpareAreaValues(g, buf, spare, pattern, value);
}

void MtkFileTrans::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (!m_PageBuf.Allocated() || !m_BlockMap.Allocated()) return;
    const u32* start = m_PartStart;
    int kind = -1;
    u32 arg = 0;
    if (block == 0 && page == 0) {
        kind = PK_BOOT;
    } else if (block >= m_FS_Start) {
        const u32 pattern0 = m_FS_Start + m_logical_blk_num;
        if (m_bFSExist && page == 0 && block >= pattern0 && block - pattern0 < m_region_num) {
            kind = PK_PATTERN;
            arg = block - pattern0;
        }
    } else {
        if (FotaLayout()) {
            if (block == start[1] && page <= 2) {
                kind = page == 0 ? PK_FOTA : page == 1 ? PK_SPACE : PK_LIST;
                arg = 2;
            }
        } else if (block == start[1] && page == m_pages_per_block - 1) {
            kind = PK_LIST;
            arg = 3;
        }
        for (u32 i = 0; kind < 0 && i < m_Codepart_num; ++i)
            if (start[i] == block && m_PartMFlag[i] == 1 && m_PartCodeFlag[i] == 1) {
                // A page past the table's entries is the image's.
                const u64 first = (u64)page * (m_mainarea_sz_words / 4);
                if (first > m_PartSize[i]) return;
                kind = PK_TABLE;
                arg = i;
            }
    }
    if (kind < 0) return;
    const u8* image_page = data[0];
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        BuildPage(d, image_page, page, kind, arg);
        data[d] = m_PageBuf[d];
    }
    mode = DATA_MODE_PER_DUT;
}
