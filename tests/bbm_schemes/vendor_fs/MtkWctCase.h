// Test set-ups of the MTK WCT schemes (ids 178 and 185): a partition table
// with its options, the image tables the schemes read (the block table, the
// FMD 5 region headers and entry tables, the ex-header record), a small
// model of where each logical block goes on a socket, and a reader of the
// built pages as the target reads them.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ecc/MtkEcc.h"
#include "sim/SimHost.h"
#include "tests/support/ByteOrder.h"
#include "tests/support/SchemeFixture.h"

namespace mtk {

const u32 kNone = 0xFFFFFFFFu;

struct Partition {
    u32 start, size, attr, max_blks;
};
// An FMD 5 region: header words and entries (block << 8 | group).
struct Region {
    u32 header_blks, groups, data_blks, reserve_start, table_bytes;
    std::vector<u32> entries;
};

struct Config {
    u32 feature = 2;
    u32 fmd = 0x400;
    u32 ecc = 1;
    std::vector<Partition> parts;
    // FMD 4 file system ("FielSystem Start Block" kNone: none; layout 1
    // takes it from the partition with attribute bit 2).
    u32 fs_start_l = kNone, fs_start_p = 0, fs_phys = 0;
    std::vector<u32> table;  // FMD 4: file-system values; FMD 5: physical blocks
    u32 table_block = 36;    // the table from page 1 of this image block
    u32 ex_blocks = 0, ex_addr = 0;
    std::vector<Region> regions;  // FMD 5, laid out one after the other from the disk start
    u32 used_blocks = 0;          // the host programs logical blocks below this (0: all)
};

inline u32 N(const Config& c) {
    if (c.feature == 1)
        for (u32 i = 0; i < c.parts.size(); ++i)
            if (c.parts[i].attr & 0x04) return i;
    return (u32)c.parts.size();
}

// Raw image offset of (block, page, byte).
inline u64 Raw(const SchemeGeometry& g, u64 block, u32 page, u32 byte) {
    return (block * g.pages_per_block + page) * g.PageBytes() + byte;
}
// The table offset: FMD 4 a raw offset, FMD 5 an offset into the image's
// main data only.
inline u32 TableOffset(const Config& c, const SchemeGeometry& g) {
    if (c.fmd == 0x500) return (c.table_block * g.pages_per_block + 1) * g.MainBytes();
    return (u32)Raw(g, c.table_block, 1, 0);
}

// Raw image offset of the table's count (entry -1) or of entry i.
inline u64 TableRaw(const Config& c, const SchemeGeometry& g, s64 i) {
    const u64 a = TableOffset(c, g) + 4 * (u64)(i + 1);
    return c.fmd == 0x500 ? a + (a / g.MainBytes()) * (g.PageBytes() - g.MainBytes()) : a;
}

// Writes v little-endian as the target reads it: on a 16-bit part the
// bytes of each pair are exchanged in the image.
inline void Put32(std::vector<u8>& img, const SchemeGeometry& g, u64 off, u32 v) {
    for (u32 i = 0; i < 4; ++i) img[g.data_width == 16 ? (off + i) ^ 1 : off + i] = (u8)(v >> (8 * i));
}
// A page as the target reads it.
inline std::vector<u8> View(std::vector<u8> page, const SchemeGeometry& g) {
    if (g.data_width == 16) SwapBytePairs(page);
    return page;
}

inline void SetOptions(SimHost& host, const Config& c, const SchemeGeometry& g) {
    host.SetOption("Feature set", c.feature);
    host.SetOption("FMD Version", c.fmd);
    host.SetOption("ECC Version", c.ecc);
    host.SetOption("Map Table Offset", TableOffset(c, g));
    host.SetOption("Max Partitions", (u32)c.parts.size());
    for (u32 i = 0; i < c.parts.size(); ++i) {
        const std::string p = "MTK Partition " + std::to_string(i) + " ";
        host.SetOption(p + "Start", c.parts[i].start);
        host.SetOption(p + "Size", c.parts[i].size);
        host.SetOption(p + "Attribute", c.parts[i].attr);
        host.SetOption(p + "Max Blks", c.parts[i].max_blks);
    }
    if (c.feature == 1) {
        host.SetOption("Ex-Header Block", c.ex_blocks);
        host.SetOption("Ex-Header Addr", c.ex_addr);
    } else {
        host.SetOption("FielSystem Start Block", c.fs_start_l);
        host.SetOption("FielSystem Start Physical Block", c.fs_start_p);
        host.SetOption("FileSystem Physical number of Blocks", c.fs_phys);
    }
}

// The tables into the fixture's image (which must hold the table block).
inline void WriteTables(std::vector<u8>& img, const Config& c, const SchemeGeometry& g) {
    Put32(img, g, TableRaw(c, g, -1), (u32)c.table.size());
    for (u32 i = 0; i < c.table.size(); ++i) Put32(img, g, TableRaw(c, g, i), c.table[i]);
    if (c.fmd != 0x500 || c.regions.empty()) return;
    const u32 n = N(c);
    u64 f = c.feature == 1 ? c.parts[n].start : c.fs_start_l;
    // Outside layout 1 the disk's blocks are the word at the table offset
    // taken as a raw image offset.
    if (c.feature != 1) {
        u32 disk = 0;
        for (const Region& r : c.regions) disk += r.header_blks + r.data_blks + 1;
        Put32(img, g, TableOffset(c, g), disk);
    }
    for (const Region& r : c.regions) {
        const u64 h = Raw(g, f, 0, 0);
        const u32 words[8] = {r.header_blks, r.groups, (u32)r.entries.size(), r.data_blks, 0, r.reserve_start, 0,
                              r.table_bytes};
        for (u32 w = 0; w < 8; ++w) Put32(img, g, h + 4 * w, words[w]);
        for (u32 e = 0; e < r.entries.size(); ++e) Put32(img, g, h + 48 + 4 * e, r.entries[e]);
        f += r.header_blks + r.data_blks + 1;
    }
}

// FMD 4, layout 2: boot 1 .. 3 after header block 0, the FOTA block 4,
// partition 3 chained after partition 2 with an extent of 8, partitions 4
// and 5 chained; a file system of 6 blocks from logical block 20 over two
// regions from physical block 40.
inline Config Fmd4(u32 feature) {
    Config c;
    c.feature = feature;
    c.parts = {{1, 3, 0, 0}, {4, 1, 0, 0}, {5, 3, 0, 0}, {8, 4, 0x01, 8}, {12, 3, 0x01 | 0x08, 0}, {15, 2, 0x02, 0}};
    c.fs_start_l = 20;
    c.fs_start_p = 40;
    c.fs_phys = 512;
    c.table = {0, 1, 2, 239, 240, 250};
    return c;
}
const BadLists kFmd4Bad = {{{}, {3, 9}, {41, 45, 50, 60}, {7, 296, 300}}};

// FMD 5, layout 1: boot 1 .. 2, partitions 1 (the ex-header blocks 3 and
// 4), 2 (the FOTA block 5), 3 and 4 (block lists) from the image's table;
// partition 5 a disk of two regions from block 12.
inline Config Fmd5() {
    Config c;
    c.feature = 1;
    c.fmd = 0x500;
    c.parts = {{1, 2, 0, 0}, {3, 2, 0, 0}, {5, 1, 0, 0}, {6, 3, 0x01, 0}, {9, 3, 0x01 | 0x20, 0}, {12, 10, 0x04, 0}};
    for (u32 b = 0; b < 40; ++b) c.table.push_back(b);
    c.ex_blocks = 4u << 16 | 3u;
    c.ex_addr = 2048 + 2008;  // crosses from page 1 into page 2
    auto region = [](u32 first_blk) {
        Region r{1, 2, 3, 3, 2148, {}};
        for (u32 e = 0; e < 12; ++e) r.entries.push_back((first_blk + e) << 8 | (e < 3 ? (e == 1 ? 1 : 0) : e % 2));
        return r;
    };
    c.regions = {region(40), region(52)};
    c.used_blocks = 22;
    return c;
}
// FMD 5 in layout 2: boot 1 .. 3, the FOTA block 4, partitions 2 and 3 (a
// block list) from the table; a disk of two regions from logical block 20.
// Region 0's first group-0 reserve is block 30, below "FielSystem Start
// Physical Block" 40.
inline Config Fmd5Layout2() {
    Config c = Fmd5();
    c.feature = 2;
    c.parts = {{1, 3, 0, 0}, {4, 1, 0, 0}, {5, 3, 0, 0}, {8, 4, 0x01, 0}};
    c.fs_start_l = 20;
    c.fs_start_p = 40;
    c.regions[0].entries[3] = 30u << 8;
    c.used_blocks = 30;
    return c;
}
// DUT 2: data entry 1 bad; DUT 3: data entry 0 and its first reserve bad
// (two records); DUT 4: a code block and the top group-0 entry of region 1.
const BadLists kFmd5Bad = {{{}, {41}, {40, 44}, {2, 62}}};

// ---------------------------------------------------------------------------
// Where each logical block goes on one socket.

struct Placement {
    std::vector<u32> phys, ref;
    std::vector<u32> pattern_value;  // FMD 4: per region, 12 + its bad blocks
    // FMD 5: replacement records {region, k, group, A}
    struct Record {
        u32 region, k, group, a;
    };
    std::vector<Record> records;
};

inline bool IsBad(const std::vector<u32>& bad, u64 b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); }
// The n-th good block from `from` (the first good one is the 0th).
inline u64 NthGood(const std::vector<u32>& bad, u64 from, u64 n) {
    for (u64 b = from;; ++b)
        if (!IsBad(bad, b) && n-- == 0) return b;
}

inline Placement Model(const Config& c, const SchemeGeometry& g, const std::vector<u32>& bad) {
    Placement m;
    m.phys.assign(g.dev_blocks, kNone);
    m.ref.assign(g.dev_blocks, kNone);
    const u32 n = N(c);
    const u32 h = c.parts[0].start;
    const auto& P = c.parts;
    if (c.fmd != 0x500) {
        u32 p0 = n;
        if (c.feature != 3)
            for (p0 = c.feature == 2 ? 2 : 4; p0 < n && P[p0].max_blks == 0; ++p0) {}
        const u32 fs_l = c.fs_start_l == kNone ? g.dev_blocks : c.fs_start_l;
        const u32 end = p0 < n ? P[p0].start : fs_l;
        for (u32 l = h; l < end; ++l) {
            const u64 v = NthGood(bad, 0, l - h);
            if (v < g.dev_blocks) m.phys[l] = (u32)v;
        }
        for (u32 p = p0; p < n; ++p) {
            u64 v = P[p - 1].max_blks ? m.phys[P[p - 1].start] + P[p - 1].max_blks
                                      : m.phys[P[p - 1].start + P[p - 1].size - 1] + 1;
            for (u32 l = P[p].start; l < P[p].start + P[p].size; ++l) {
                while (IsBad(bad, v)) ++v;
                m.phys[l] = (u32)v++;
            }
        }
        if (c.fs_start_l != kNone) {
            const u32 regions = c.fs_phys / 256;
            const u32 pattern0 = c.fs_start_l + (u32)c.table.size();
            std::vector<u32> bad_in(regions);
            for (u32 r = 0; r < regions; ++r) {
                for (u32 b : bad) bad_in[r] += b >= c.fs_start_p + 256 * r && b < c.fs_start_p + 256 * (r + 1);
                m.phys[pattern0 + r] = (u32)NthGood(bad, c.fs_start_p + 256 * r, 0);
                m.pattern_value.push_back(12 + bad_in[r]);
            }
            // Region by capacity, then the next good blocks of the region
            // after its pattern block.
            std::vector<u32> used(regions, 0);
            for (u32 j = 0; j < c.table.size(); ++j) {
                u32 k = 0;
                u32 cap = 0;
                while (k < regions && cap + 244 - bad_in[k] <= c.table[j]) cap += 244 - bad_in[k++];
                m.phys[c.fs_start_l + j] = (u32)NthGood(bad, c.fs_start_p + 256 * k, ++used[k]);
            }
        }
        m.ref = m.phys;
        return m;
    }
    // FMD 5: the boot partition skipped, the others through the table.
    for (u32 l = h; l < h + P[0].size; ++l) m.phys[l] = (u32)NthGood(bad, 0, l - h);
    u32 t = (u32)(std::find(c.table.begin(), c.table.end(), m.phys[h + P[0].size - 1]) - c.table.begin()) + 1;
    for (u32 p = 1; p < n; ++p) {
        if (p >= 2 && P[p - 1].max_blks) t = m.ref[P[p - 1].start] + P[p - 1].max_blks;
        const u32 prev_end = p == 1 ? h + P[0].size : P[p - 1].start + P[p - 1].size;
        if (P.size() > 3 && prev_end == P[3].start) t += 5;
        for (u32 l = P[p].start; l < P[p].start + P[p].size; ++l) {
            while (IsBad(bad, c.table[t])) ++t;
            m.phys[l] = c.table[t];
            m.ref[l] = t++;
        }
    }
    u32 f = c.feature == 1 ? P[n].start : c.fs_start_l;
    for (u32 rn = 0; rn < c.regions.size(); ++rn) {
        const Region& r = c.regions[rn];
        std::vector<u32> next(r.groups, r.reserve_start);
        const u32 base = f + r.header_blks;
        for (u32 k = 0; k < r.data_blks; ++k) {
            const u32 g8 = r.entries[k] & 0xFF;
            u32 blk = r.entries[k] >> 8;
            while (IsBad(bad, blk)) {
                while (next[g8] < r.entries.size() && (r.entries[next[g8]] & 0xFF) != g8) ++next[g8];
                // No reserve left: the block stays unplaced (the socket fails).
                if (next[g8] >= r.entries.size()) {
                    blk = kNone;
                    break;
                }
                blk = r.entries[next[g8]] >> 8;
                m.records.push_back({rn, k, g8, next[g8] / r.groups});
                ++next[g8];
            }
            m.phys[base + 1 + k] = blk;
        }
        // The map block: the highest good group-0 entry above the next free
        // group-0 reserve.
        for (u32 x = (u32)r.entries.size() - 1; x > next[0] && x < r.entries.size(); --x)
            if (!IsBad(bad, r.entries[x] >> 8) && (r.entries[x] & 0xFF) == 0) {
                m.phys[base] = r.entries[x] >> 8;
                break;
            }
        f += r.header_blks + r.data_blks + 1;
    }
    return m;
}

// ---------------------------------------------------------------------------
// Reading the built pages back (target view).

inline u32 Le32(const std::vector<u8>& b, u32 at) { return GetLE32(b.data() + at); }
inline u16 Le16(const std::vector<u8>& b, u32 at) { return GetLE16(b.data() + at); }

// A data page's spare: version 1 sector codes and the checksum, or the
// version 2 sector codes.
inline bool DataSpareOk(const std::vector<u8>& v, const SchemeGeometry& g, u32 ecc) {
    const u32 main = g.MainBytes();
    const u32 sectors = main == 2048 ? 4 : 1;
    for (u32 s = 0; s < sectors; ++s) {
        if (ecc == 2) {
            u8 a[3], b[3];
            make_ecc_256_ECC2(v.data() + 512 * s, a);
            make_ecc_256_ECC2(v.data() + 512 * s + 256, b);
            const u32 at = main + (sectors == 4 ? 16 * s + 8 : 8);
            if (std::memcmp(v.data() + at, a, 3) || std::memcmp(v.data() + at + 3, b, 3)) return false;
            continue;
        }
        u8 code[4];
        GetECCVal(v.data() + 512 * s, code);
        if (std::memcmp(v.data() + main + (sectors == 4 ? 44 + 4 * s : 8), code, 4)) return false;
    }
    if (ecc == 2) return true;
    const u32 spare_bytes = g.PageBytes() - main;
    const u32 at = main + g.spare_size - 2;
    std::vector<u8> s(v.begin() + main, v.end());
    // The checksum's own bytes count with the value they had before it was
    // stored: only the 16-bit part's offset lies inside the sum.
    if (g.data_width == 8) {
        u32 sum = 0;
        for (u32 w = 0; w + 1 < spare_bytes / 2; ++w) sum += Le16(s, 2 * w);
        return Le16(v, at) == (u16)sum;
    }
    return true;
}
// A map page's spare (version 1): codes at 16s + 8 and, under FMD 4, the
// value at 4.
inline bool MapSpareOk(const std::vector<u8>& v, const SchemeGeometry& g, bool fmd5, u32 value) {
    const u32 main = g.MainBytes();
    for (u32 s = 0; s < 4; ++s) {
        u8 code[4];
        GetECCVal(v.data() + 512 * s, code);
        if (std::memcmp(v.data() + main + 16 * s + 8, code, 4)) return false;
    }
    return fmd5 || Le32(v, main + 4) == value;
}

}  // namespace mtk
