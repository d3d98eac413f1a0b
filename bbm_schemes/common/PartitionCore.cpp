#include "bbm_schemes/common/PartitionCore.h"

#include <cstdio>
#include <cstring>

#include "bbm/BadBlockList.h"
#include "host_link/LM_Phapi.h"

namespace PartitionCore {

namespace {
const char* const kFieldText[4] = {"Start", "End", "Length", "Attribute"};

// Name tables built once: [field][number - 1].
struct NameTable {
    char qmp[4][QMP_MAX_PARTITIONS][32];
    char smp[3][SMP_MAX_PARTITIONS][32];
    NameTable() {
        for (int f = 0; f < 4; ++f)
            for (u32 n = 1; n <= QMP_MAX_PARTITIONS; ++n)
                PartitionOptionName(qmp[f][n - 1], sizeof qmp[f][n - 1], "QMP", n, (PART_FIELD_E)f);
        for (int f = 0; f < 3; ++f) {
            for (u32 n = 1; n <= SMP_MAX_PARTITIONS; ++n)
                PartitionOptionName(smp[f][n - 1], sizeof smp[f][n - 1], "SMP", n, (PART_FIELD_E)f);
        }
    }
};

const NameTable& Names() {
    static const NameTable table;
    return table;
}

const char* QmpName(PART_FIELD_E field, u32 index, void*) { return QmpOptionName(field, index + 1); }
const char* SmpName(PART_FIELD_E field, u32 index, void*) { return SmpOptionName(field, index + 1); }

// Names formatted on the fly for a family numbered from any first number.
struct FormattedNames {
    const char* family;
    u32 first;
    char buf[48];
};
const char* FormattedName(PART_FIELD_E field, u32 index, void* ctx) {
    FormattedNames* n = static_cast<FormattedNames*>(ctx);
    PartitionOptionName(n->buf, sizeof n->buf, n->family, n->first + index, field);
    return n->buf;
}

bool ValidField(PART_FIELD_E f) { return f >= PART_FIELD_START && f <= PART_FIELD_ATTRIBUTE; }
}  // namespace

const char* const SMP_PARTITION_NUMBER = "SMP Partition Number";

void PartitionOptionName(char* buf, size_t len, const char* family, u32 number,
                         PART_FIELD_E field) {
    if (!buf || len == 0) return;
    std::snprintf(buf, len, "%s Partition %u %s", family, (unsigned)number,
                  ValidField(field) ? kFieldText[field] : "");
}

const char* QmpOptionName(PART_FIELD_E field, u32 number) {
    if (!ValidField(field) || number < 1 || number > QMP_MAX_PARTITIONS) return nullptr;
    return Names().qmp[field][number - 1];
}

const char* SmpOptionName(PART_FIELD_E field, u32 number) {
    if (!ValidField(field) || field == PART_FIELD_ATTRIBUTE || number < 1 || number > SMP_MAX_PARTITIONS) return nullptr;
    return Names().smp[field][number - 1];
}

void ReadPartitionOptions(BadBlockMgr& mgr, const PartitionArrays& p, OptionNameFn names,
                          void* ctx, u32 pages_per_block, const char* file,
                          PartitionCheckFn check, void* check_ctx) {
    for (u32 j = 0; j < p.count; ++j) {
        u32 v[3] = {0, 0, 0};
        for (int f = 0; f < 3; ++f) {
            const char* name = names((PART_FIELD_E)f, j, ctx);
            mgr.SFValueGetPrivate(name, &v[f], __LINE__, file);
        }
        if (p.attr) mgr.SFValueGetPrivate(names(PART_FIELD_ATTRIBUTE, j, ctx), &p.attr[j], __LINE__, file);
        u32 start = v[0], end = v[1], len = v[2];
        if (pages_per_block != 0) {
            start /= pages_per_block;
            end /= pages_per_block;
            len = len / pages_per_block + (len % pages_per_block != 0 ? 1 : 0);
        }
        p.start[j] = start;
        p.end[j] = end;
        p.len[j] = len;
        p.size[j] = end - start + 1;
        if (check)
            check(p, j, check_ctx);
        else if (end != PART_UNUSED && end > mgr.m_dev_blocks)
            BadBlockMgr::BBErrorReport(mgr.m_flash_api_p, ERR_ALGO_FAIL, __LINE__, file,
                  "Partition End Address exceeds device size.");
    }
}

void ReadQmpPartitions(BadBlockMgr& mgr, const PartitionArrays& p, const char* file,
                       PartitionCheckFn check, void* check_ctx) {
    ReadPartitionOptions(mgr, p, QmpName, nullptr, 0, file, check, check_ctx);
}

void ReadQmpPartitionsFrom(BadBlockMgr& mgr, const PartitionArrays& p, u32 first_number,
                           const char* file) {
    ReadFamilyPartitions(mgr, p, "QMP", first_number, file);
}

void ReadFamilyPartitions(BadBlockMgr& mgr, const PartitionArrays& p, const char* family,
                          u32 first_number, const char* file) {
    FormattedNames names{family, first_number, {0}};
    ReadPartitionOptions(mgr, p, FormattedName, &names, 0, file);
}

void ReadSmpPartitions(BadBlockMgr& mgr, const PartitionArrays& p, const char* file) {
    if (mgr.m_pages_per_block == 0)
        BadBlockMgr::BBErrorReport(mgr.m_flash_api_p, ERR_ALGO_FAIL, __LINE__, file,
              "Partition options in pages need a device with pages.");
    ReadPartitionOptions(mgr, p, SmpName, nullptr, mgr.m_pages_per_block, file);
}

u32 ReadSmpPartitionCount(BadBlockMgr& mgr, u32 max_partitions, const char* file) {
    u32 n = 0;
    mgr.SFValueGetPrivate(SMP_PARTITION_NUMBER, &n, __LINE__, file);
    if (n > max_partitions) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "SMP Partition Number %u exceeds %u partitions.",
                      (unsigned)n, (unsigned)max_partitions);
        BadBlockMgr::BBErrorReport(mgr.m_flash_api_p, ERR_ALGO_FAIL, __LINE__, file, msg);
    }
    return n;
}

const char* const kLengthExceedsSize = "Partition length exceeds partition size.";

void CheckTablePartition(const PartitionArrays& p, u32 j, void* check) {
    const TablePartitionCheck& c = *static_cast<const TablePartitionCheck*>(check);
    const u32 start = p.start[j], end = p.end[j];
    if (c.unused_by_start ? start == PART_UNUSED : (start == PART_UNUSED && end == PART_UNUSED)) return;
    // The last block of the device is D - 1: an End of D names a block
    // that does not exist.
    if (end >= c.mgr->m_dev_blocks)
        c.mgr->BBErrorReport(ERR_ALGO_FAIL, __LINE__, c.file, "Partition End Address exceeds device size.");
    if (end < start)
        c.mgr->BBErrorReport(ERR_ALGO_FAIL, __LINE__, c.file, "Partition Start address exceeds end address.");
    if (p.size[j] < p.len[j]) c.mgr->BBErrorReport(ERR_ALGO_FAIL, __LINE__, c.file, c.length_text);
    u32 prev = j;
    if (c.unused_by_start)
        while (prev > 0 && p.start[prev - 1] == PART_UNUSED) --prev;
    if (prev > 0 && start <= p.end[prev - 1])
        c.mgr->BBErrorReport(ERR_ALGO_FAIL, __LINE__, c.file, "Partition overlap.");
}

void CheckPartitionStartLength(FlashProgAPI* host, const PartitionArrays& p, u32 j,
                               u32 dev_blocks, const char* file) {
    u32 start = p.start[j];
    if ((s32)start < 0 || start > dev_blocks)
        BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file, "Partition Start Address is invalid value.");
    if (p.len[j] > dev_blocks - start)
        BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file, "Partition Length is invalid value.");
}

void CheckPartitionRange(FlashProgAPI* host, const PartitionArrays& p, u32 j, u32 dev_blocks,
                         const char* file) {
    CheckPartitionStartLength(host, p, j, dev_blocks, file);
    const u32 start = p.start[j], end = p.end[j], len = p.len[j];
    if (end == PART_UNUSED) return;
    if (end < start)
        BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file,
              "Partition End Address is below its Start Address.");
    if (len > end - start + 1)
        BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file, "Partition Length exceeds partition size.");
}

u32 ImageBlocksInDataRanges(const PartitionArrays& p, u32 img_blocks) {
    u64 n = 0;
    for (u32 j = 0; j < p.count; ++j) {
        if (!IsUsed(p, j) || p.start[j] >= img_blocks) continue;
        const u64 last = (u64)p.start[j] + p.len[j];  // one past the data range
        n += (last < img_blocks ? last : img_blocks) - p.start[j];
    }
    return n > img_blocks ? img_blocks : (u32)n;
}

void RefuseLayoutWithoutImage(FlashProgAPI* host, u32 image_blocks_placed, u32 img_blocks,
                              const char* file) {
    if (image_blocks_placed == 0 && img_blocks != 0)
        BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file, "No block of the image lies in a used partition.");
}

// Last block partition j occupies: its end, or the end of its data range
// where that lies further (an end of 0xFFFFFFFF claims everything after
// the start).
static u32 LastOccupied(const PartitionArrays& p, u32 j) {
    u32 last = p.end[j];
    if (p.len[j] != 0 && p.start[j] + p.len[j] - 1 > last) last = p.start[j] + p.len[j] - 1;
    return last;
}

void CheckPartitionLayout(FlashProgAPI* host, const PartitionArrays& p, u32 dev_blocks,
                          const char* file, bool any_order) {
    bool have_prev = false;
    u32 prev_last = 0;  // last block occupied by the previous used partition
    for (u32 j = 0; j < p.count; ++j) {
        if (!IsUsed(p, j)) continue;
        CheckPartitionRange(host, p, j, dev_blocks, file);
        const u32 start = p.start[j];
        const u32 last = LastOccupied(p, j);
        if (any_order) {
            // Two partitions that share a block would give it to two
            // logical blocks.
            for (u32 i = 0; i < j; ++i)
                if (IsUsed(p, i) && start <= LastOccupied(p, i) && p.start[i] <= last)
                    BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file, "Partitions overlap.");
            continue;
        }
        if (have_prev && start <= prev_last)
            BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file,
                  "Partitions overlap or are not in ascending order.");
        have_prev = true;
        prev_last = last;
    }
}

void DeselectGapsQmp(FlashProgAPI* host, const PartitionArrays& p, u32 dev_blocks, u32* gaps,
                     bool device_end_step, bool commits) {
    for (u32 jj = p.count; jj-- > 0;) {
        // End of the previous used partition's data (0 when none).
        u32 below = 0;
        for (u32 i = jj; i-- > 0;) {
            if (IsUsed(p, i)) {
                const u64 end = (u64)p.start[i] + p.len[i];
                below = end < 0xFFFFFFFFu ? (u32)end : 0xFFFFFFFFu;
                break;
            }
        }
        bool used_after = false;
        for (u32 i = jj + 1; i < p.count; ++i) used_after = used_after || IsUsed(p, i);

        u32 gap = 0;
        if (!IsUsed(p, jj)) {
            // The tail after the last used partition's data (the whole
            // device when none is used), deselected once, at the table entry
            // right after that partition.
            if (!used_after && (jj == 0 || IsUsed(p, jj - 1))) {
                gap = dev_blocks > below ? dev_blocks - below : 0;
                for (u32 i = 1; i <= gap; ++i) host->BlockEnableSet(BLK_LIST_PROGRAM, dev_blocks - i, 0);
            }
        } else {
            // A layout the scheme did not check for order (a partition
            // starting inside the previous one's data, or beyond the
            // device) deselects only blocks of the device between them.
            const u64 data_end = (u64)p.start[jj] + p.len[jj];
            if (device_end_step && !used_after && jj + 1 == p.count) {
                for (u32 b = dev_blocks; b-- > data_end;) host->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
            }
            gap = p.start[jj] > below ? p.start[jj] - below : 0;
            const u32 top = p.start[jj] < dev_blocks ? p.start[jj] : dev_blocks;
            for (u32 b = top; b-- > below;) host->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
        }
        if (gaps) gaps[jj] = gap;
        if (commits) host->BlockEnableCommit();
    }
}

QmpV21Options ReadQmpV21Options(BadBlockMgr& mgr, const char* file) {
    FlashProgAPI* host = mgr.m_flash_api_p;
    QmpV21Options o = {0, 0, 0};
    mgr.SFValueGetPrivate("QMP Max Partitions", &o.count, __LINE__, file);
    if (o.count == 0)
        BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file,
                                   "Image Error: Number of Partitions set to 0.");
    if (o.count > mgr.m_dev_blocks) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "QMP Max Partitions %u exceeds the device's %u blocks.",
                      (unsigned)o.count, (unsigned)mgr.m_dev_blocks);
        BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file, msg);
    }
    mgr.SFValueGetPrivate("QMP Data Offset", &o.data_offset, __LINE__, file);
    // One block in words, spare area included.
    const u64 block_words =
        (u64)mgr.m_pages_per_block * ((u64)mgr.m_page_size + mgr.m_spare_sz_words);
    if (block_words == 0)
        BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file,
                                   "QMP Data Offset needs a device block of at least one word.");
    if (o.data_offset % block_words != 0)
        BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file,
                                   "This algorithm only supports data beginning at a block offset.");
    const u64 blocks = o.data_offset / block_words;
    if (blocks > mgr.m_dev_blocks) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "QMP Data Offset of %u blocks exceeds the device's %u blocks.",
                      (unsigned)blocks, (unsigned)mgr.m_dev_blocks);
        BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file, msg);
    }
    o.data_offset_blks = (u32)blocks;
    return o;
}

void DeselectBelow(FlashProgAPI* host, u32 blocks) {
    for (u32 b = 0; b < blocks; ++b) host->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
}

void DeselectOutsideOffsetData(FlashProgAPI* host, const PartitionArrays& p, u32 dev_blocks,
                               u32 offset_blks) {
    for (u32 b = 0; b < dev_blocks; ++b) {
        bool keep = false;
        for (u32 i = 0; b >= offset_blks && i < p.count && !keep; ++i) {
            // In 64 bits, so that no start or length wraps the range.
            const s64 lo = (s64)offset_blks + (s32)p.start[i];
            const s64 hi = lo + (s32)p.len[i] - 1;
            keep = lo <= (s64)b && (s64)b <= hi;
        }
        if (!keep) host->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    }
    host->BlockEnableCommit();
}

void DeselectAll(FlashProgAPI* host, u32 dev_blocks) {
    for (u32 b = 0; b < dev_blocks; ++b) host->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
}

void SelectPartitionData(FlashProgAPI* host, const PartitionArrays& p, u32 j) {
    for (u32 i = 0; i < p.len[j]; ++i) host->BlockEnableSet(BLK_LIST_PROGRAM, p.start[j] + i, 1);
}

void DeselectReserves(FlashProgAPI* host, const PartitionArrays& p, u32* reserves, u32 first) {
    for (u32 j = p.count; j-- > first;) {
        u32 reserve = p.end[j] - (p.start[j] + p.len[j] - 1);
        if (reserves) reserves[j] = reserve;
        if ((s32)reserve <= 0) continue;
        for (u32 i = 1; i <= reserve; ++i) host->BlockEnableSet(BLK_LIST_PROGRAM, p.end[j] - i + 1, 0);
    }
}

void DeselectOutsidePartitions(FlashProgAPI* host, const PartitionArrays& p, u32 dev_blocks) {
    u32 j = 0;
    for (u32 k = 0; k < dev_blocks; ++k) {
        if (j == p.count || k < p.start[j]) {
            host->BlockEnableSet(BLK_LIST_PROGRAM, k, 0);
        } else {
            if (p.end[j] >= dev_blocks - 1) break;  // the partition reaches the device end
            k = p.end[j];
            ++j;
        }
    }
}

const char* const PerDutBlockMap::kNoMemory = "Not Enough Available Memory., NULL == m_block_map\n";

void PerDutBlockMap::Allocate(FlashProgAPI* host, u32 dev_blocks, const char* file, FILL_E fill,
                              const char* no_memory) {
    const bool had = Allocated();
    if (!Alloc(host, dev_blocks))
        BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file, no_memory);
    if (had) return;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d)
        for (u32 k = 0; k < dev_blocks; ++k) (*this)[d][k] = fill == FILL_IDENTITY ? k : MAP_UNMAPPED;
}

void PerDutBlockMap::Translate(FlashProgAPI* host, u32 logical, u32* physical, u32 dev_blocks,
                               const char* file, u32 fallback) const {
    if (logical >= dev_blocks) BadBlockMgr::BBErrorReport(host, ERR_OUT_OF_RANGE, __LINE__, file, nullptr);
    int active = -1;    // read only when needed
    int selected = -1;  // asked of the host only when needed
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (!(*this)[d]) BadBlockMgr::BBErrorReport(host, ERR_OUT_OF_RANGE, __LINE__, file, nullptr);
        u32 v = (*this)[d][logical];
        if (v == MAP_UNMAPPED && fallback < dev_blocks) v = (*this)[d][fallback];
        if (v != MAP_UNMAPPED && v >= dev_blocks) {
            // Data for this block would be lost on an active DUT. A block
            // not selected for programming (a partition's reserve, pushed
            // past the device end by bad blocks) simply has no physical
            // block there.
            if (active < 0) active = ActiveDUTMaskGet();
            if ((u32)active & (1u << d)) {
                if (selected < 0) selected = host->BlockEnableGet(BLK_LIST_PROGRAM, logical) ? 1 : 0;
                if (selected) BadBlockMgr::BBErrorReport(host, ERR_OUT_OF_RANGE, __LINE__, file, nullptr);
            }
            v = MAP_UNMAPPED;
        }
        physical[d] = v;
    }
}

void PerDutBlockMap::TranslateOrLast(FlashProgAPI* host, u32 logical, u32* physical, u32 dev_blocks,
                                     const char* file) const {
    if (logical >= dev_blocks || !Allocated())
        BadBlockMgr::BBErrorReport(host, ERR_OUT_OF_RANGE, __LINE__, file, nullptr);
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        const u32 v = (*this)[d][logical];
        physical[d] = v == MAP_UNMAPPED ? dev_blocks - 1 : v;
    }
}

bool PerDutBlockMap::Unmapped(u32 dut, u32 logical, u32 dev_blocks) const {
    if (dut >= MAX_SOCKET_NUM || !(*this)[dut] || logical >= dev_blocks) return true;
    return (*this)[dut][logical] >= dev_blocks;
}

void DropUnmappedDuts(const PerDutBlockMap& map, u32 logical, u32 dev_blocks,
                      BadBlockMgr::DATA_MODE_E& mode, u8** data) {
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (!map.Unmapped(d, logical, dev_blocks)) continue;
        if (mode == BadBlockMgr::DATA_MODE_COMMON) {
            // Every DUT keeps the shared page unless it is unmapped itself.
            for (u32 e = 1; e < MAX_SOCKET_NUM; ++e) data[e] = data[0];
            mode = BadBlockMgr::DATA_MODE_PER_DUT;
        }
        data[d] = nullptr;
    }
}

u32 ReadDut() {
    // The socket the single-socket data port reads from, as the read pass
    // takes it.
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    u16 dut = 1;
    theLM_Phapi.ActiveReadDUTGet(dut);
    return dut >= 1 && dut <= MAX_SOCKET_NUM ? dut - 1u : 0u;
}

void SkipMapPartition(u32* map, u32 start, u32 end, const BadBlockMgr::BadBlkTable* list,
                      u32 listed, u32 last) {
    SkipMapFrom(map, start, end, start, list, listed, last);
}

void SkipMapFrom(u32* map, u32 start, u32 end, s64 from, const BadBlockMgr::BadBlkTable* list,
                 u32 listed, u32 last) {
    // An end below the start names no logical block.
    if (end < start) return;
    // Candidates below block 0 exist on no device: those logical blocks
    // keep their entries.
    if (from < 0) {
        if ((u64)-from > (u64)end - start) return;
        start += (u32)-from;
        from = 0;
    }
    if (!list) listed = 0;
    bool ascending = true;
    for (u32 i = 1; i < listed && ascending; ++i)
        ascending = list[i - 1].dwBadBlk < list[i].dwBadBlk;
    u64 m = (u64)from;
    if (ascending) {
        // The order detection reports them in: one cursor over the list.
        // Records from i on are never below the candidate m.
        u32 i = 0;
        while (i < listed && list[i].dwBadBlk < m) ++i;
        for (u32 k = start;; ++k) {
            while (i < listed && list[i].dwBadBlk == m) {
                ++m;
                ++i;
            }
            if (m > last) return;
            map[k] = (u32)m++;
            if (k == end) break;
        }
        return;
    }
    for (u32 k = start;; ++k) {
        while (m <= 0xFFFFFFFFu && BadBlockList::Contains(list, listed, (u32)m)) ++m;
        if (m > last) return;
        map[k] = (u32)m++;
        if (k == end) break;
    }
}

bool FailShortPartition(BadBlockMgr& mgr, const PartitionArrays& p, u32 j, u32 d, u32 cnt,
                        const char* shortage_fmt, bool signed_room) {
    if (signed_room) {
        // The room as the options give it, a length above the size leaving
        // less than none.
        if ((s64)cnt <= (s64)(s32)p.size[j] - (s64)(s32)p.len[j]) return false;
    } else if (cnt <= p.size[j] - p.len[j]) {
        return false;
    }
    FailPartitionDut(mgr, j, d, shortage_fmt);
    return true;
}

void FailPartitionDut(BadBlockMgr& mgr, u32 j, u32 d, const char* shortage_fmt) {
    char text[200];
    std::snprintf(text, sizeof text, shortage_fmt, (int)j, (int)BadBlockMgr::SocketNumChange(d + 1));
    mgr.FailDut(d, text);
}

void MapPartitions(BadBlockMgr& mgr, PerDutBlockMap& map, const PartitionArrays& p,
                   u32* bad_cnt, u32 bad_cnt_stride, const char* shortage_fmt,
                   const char* file, PartitionMapFn mapper, void* ctx) {
    MapRules rules;
    rules.mapper = mapper;
    rules.ctx = ctx;
    MapPartitions(mgr, map, p, bad_cnt, bad_cnt_stride, shortage_fmt, file, rules);
}

void MapPartitions(BadBlockMgr& mgr, PerDutBlockMap& map, const PartitionArrays& p,
                   u32* bad_cnt, u32 bad_cnt_stride, const char* shortage_fmt,
                   const char* file, const MapRules& rules) {
    FlashProgAPI* host = mgr.m_flash_api_p;
    const u32 dev = mgr.m_dev_blocks;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        u32* m = map[d];
        if (!m) BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file,
                      "Not Enough Available Memory., NULL == m_block_map\n");
        for (u32 k = 0; k < dev; ++k) m[k] = rules.fill == PerDutBlockMap::FILL_IDENTITY ? k : MAP_UNMAPPED;
        for (u32 j = 0; j < p.count; ++j) bad_cnt[d * bad_cnt_stride + j] = 0;
        const BadBlockMgr::BadBlkTable* list = rules.lists ? rules.lists[d] : mgr.m_bad_blk_table[d];
        u32 listed = list && mgr.m_bad_blk_table[d] ? mgr.m_bad_blk_cnt[d] : 0;
        for (u32 j = rules.first; j < p.count; ++j) {
            if (!IsUsed(p, j)) continue;
            u32 start = p.start[j], end = p.end[j];
            u32 cnt = BadBlockList::CountInRange(list, listed, start, end);
            bad_cnt[d * bad_cnt_stride + j] = cnt;
            const bool short_cnt = FailShortPartition(mgr, p, j, d, cnt, shortage_fmt, rules.signed_room);
            if (rules.check) rules.check(d, j, rules.ctx);
            if (end >= dev) ExcErrorMsg(ERR_ASSERT, __LINE__, file, "assert failed: endPart<m_dev_blocks");
            if ((s32)start < 0) ExcErrorMsg(ERR_ASSERT, __LINE__, file, "assert failed: logBlock>=0");
            if (rules.mapper)
                rules.mapper(m, j, start, end, list, listed, rules.ctx);
            else
                SkipMapFrom(m, start, end, (s64)start - rules.offset_blks, list, listed);
            if (rules.fail_spill && !short_cnt && p.len[j] != 0) {
                const u64 last_data = (u64)start + p.len[j] - 1;
                if (last_data <= end && m[last_data] > end) FailPartitionDut(mgr, j, d, shortage_fmt);
            }
        }
    }
}

MarkOptions ReadMarkOptions(FlashProgAPI* host) {
    MarkOptions o = {0, 0, 0};
    if (!host->FeatureValueGet("Special BB Mark Valid", &o.valid)) o.valid = 0;
    if (!host->FeatureValueGet("Bad Block Marker Offset", &o.offset)) o.offset = 0;
    if (!host->FeatureValueGet("Bad Block Mark Masks", &o.masks)) o.masks = 0;
    return o;
}

u16* NewMarkArray(FlashProgAPI* host, u32 codes, const char* file, const char* no_memory) {
    if (!no_memory) no_memory = "Not Enough Available Memory., NULL == m_bb_mark_array\n";
    if (codes < 2)
        BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file,
              "The spare area is too small for a special bad block mark.");
    if (codes > 0xFFFFFFFFu / 2) BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file, no_memory);
    u16* a = static_cast<u16*>(host->HostMemAlloc(codes * 2));
    if (!a) BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file, no_memory);
    for (u32 i = 0; i + 1 < codes; ++i) a[i] = 0;
    a[codes - 1] = 15;
    return a;
}

void SetMarkCode(u16* array, u32 codes, u32 index, u16 code) {
    if (array && index + 1 < codes) array[index] = code;
}

const MarkRules kPartitionMarkRules = {"device data width specified niether 16 nor 8!?", nullptr,
                                       nullptr, false, false};

void CheckMarkIndex(FlashProgAPI* host, u32 codes, u32 spare_units, u32 index,
                    const char* option, const char* file, const char* text) {
    u32 limit = codes - 1 < spare_units ? codes - 1 : spare_units;
    if (index < limit) return;
    char msg[128];
    if (!text) {
        std::snprintf(msg, sizeof msg, "%s %u lies beyond the spare area (%u units).", option,
                      (unsigned)index, (unsigned)limit);
        text = msg;
    }
    BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file, text);
}

namespace {
void CheckMarkOffset(FlashProgAPI* host, u32 codes, u32 spare_units, const MarkOptions& opt,
                     const char* offset_text, const char* file) {
    if (!opt.valid) return;
    CheckMarkIndex(host, codes, spare_units, opt.offset, "Bad Block Marker Offset", file,
                   offset_text);
}
}  // namespace

void ApplyPartitionMarks(FlashProgAPI* host, u16* array, u32 codes, u32 word_size,
                         u32 page_size, u32 spare_units, const MarkOptions& opt,
                         const char* file, const MarkRules& rules) {
    if (rules.offset_first) CheckMarkOffset(host, codes, spare_units, opt, rules.offset_text, file);
    if (word_size != 1 && word_size != 2) BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file, rules.width_text);
    if (!rules.offset_first) CheckMarkOffset(host, codes, spare_units, opt, rules.offset_text, file);
    if (word_size == 1) {
        const bool small = page_size == 512;
        if (!(small && rules.byte_small_unit5_only)) SetMarkCode(array, codes, 0, 3);
        if (small) SetMarkCode(array, codes, 5, 3);
        if (opt.valid) SetMarkCode(array, codes, opt.offset, 3);
        return;
    }
    const bool small = page_size == 256;
    SetMarkCode(array, codes, 0, 1);
    if (small) SetMarkCode(array, codes, 5, 1);
    if (!opt.valid) return;
    SetMarkCode(array, codes, opt.offset, 1);
    u16 code = opt.masks == 1 ? 3 : opt.masks == 2 ? 5 : 0;
    if (code == 0) return;
    SetMarkCode(array, codes, opt.offset, code);
    SetMarkCode(array, codes, 0, code);
    if (small) SetMarkCode(array, codes, 5, code);
}

void BuildPartitionMarks(FlashProgAPI* host, MarkArray& array, u32 codes, u32 word_size,
                         u32 page_size, u32 spare_units, const char* file,
                         const MarkRules& rules) {
    array.Hold(host, NewMarkArray(host, codes, file, rules.no_memory));
    ApplyPartitionMarks(host, array, codes, word_size, page_size, spare_units,
                        ReadMarkOptions(host), file, rules);
}

void BuildSpareByteMarks(FlashProgAPI* host, MarkArray& array, u32 codes, u32 word_size,
                         u32 page_size, u32 spare_words, const char* file) {
    if (word_size != 1 && word_size != 2)
        BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file, kPartitionMarkRules.width_text);
    if (codes == 0) codes = spare_words * word_size;
    BuildPartitionMarks(host, array, codes, word_size, page_size, spare_words, file);
}

void BuildUnit0And5Marks(FlashProgAPI* host, MarkArray& array, u32 word_size, const char* file) {
    u16 c = 0;
    if (word_size == 1)
        c = 3;  // the low byte
    else if (word_size == 2)
        c = 1;  // the whole word
    else
        BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file,
                                   "device data width specified niether 16 nor 8!?");
    array.Hold(host, NewMarkArray(host, UNIT05_MARK_CODES, file));
    const u16 codes[UNIT05_MARK_CODES] = {c, 0, 0, 0, 0, c, 15, 0, 0};
    for (u32 i = 0; i < UNIT05_MARK_CODES; ++i) array[i] = codes[i];
}

void BuildMarkPositionArray(FlashProgAPI* host, MarkArray& array, u32 word_size, u32 page_size,
                            u32 spare_units, bool position_in_words, const char* file,
                            const char* option) {
    array.Hold(host, NewMarkArray(host, V21_MARK_CODES, file));
    if (word_size != 1 && word_size != 2)
        BadBlockMgr::BBErrorReport(host, ERR_ALGO_FAIL, __LINE__, file,
                                   "device data width specified niether 16 nor 8!?");
    const u32 dflt = word_size == 1 && page_size == 512 ? 5 : 0;
    u32 pos = dflt;
    if (!host->FeatureValueGet(option, &pos)) pos = dflt;
    // The option names a byte; a 16-bit bus marks the word holding it
    // unless the position is a word index already.
    const u32 unit = word_size == 2 && !position_in_words ? pos / 2 : pos;
    CheckMarkIndex(host, V21_MARK_CODES, spare_units, unit, option, file);
    const u16 code = word_size == 1 ? 3 : 1;
    SetMarkCode(array, V21_MARK_CODES, dflt, code);
    SetMarkCode(array, V21_MARK_CODES, unit, code);
}

}  // namespace PartitionCore
