// Set-ups of the MTK file-transfer schemes (99 and 157): partition options,
// the file-system block table in the image, a small model of where each
// logical block goes on a socket, and the pages and spare codes the target
// reads, computed bit by bit.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sim/SimHost.h"
#include "tests/support/SchemeFixture.h"

namespace mtkft {


const u32 kNone = 0xFFFFFFFFu;
typedef std::vector<u8> Bytes;

struct Part {
    u32 start, size, code, flag, max;
};

struct Config {
    bool fdm45 = false;
    u32 feature = 1, version = 1;
    std::vector<Part> parts;  // the rest unused
    std::vector<u32> table;   // the file-system block table
};

// ---- the codes, bit by bit ----

// P(k) / Q(k): the XOR of the bits whose position (8 x byte + bit) has bit k
// set / clear.
inline void Parities(const u8* d, u32 n, u32 kbits, u32& p, u32& q, u32& t) {
    p = q = t = 0;
    for (u32 a = 0; a < 8 * n; ++a) {
        if (!((d[a / 8] >> (a % 8)) & 1)) continue;
        t ^= 1;
        for (u32 k = 0; k < kbits; ++k) {
            if ((a >> k) & 1)
                p ^= 1u << k;
            else
                q ^= 1u << k;
        }
    }
}
inline Bytes SectorCode(const u8* d) {
    u32 p, q, t;
    Parities(d, 512, 12, p, q, t);
    return {(u8)q, (u8)(q >> 8), (u8)p, (u8)(p >> 8)};
}
inline Bytes HalfCode(const u8* d) {  // 256 bytes, inverted
    u32 p, q, t;
    Parities(d, 256, 11, p, q, t);
    p = ~p;
    q = ~q;
    return {(u8)((q >> 4) & 0x7F), (u8)(((p >> 8) & 7) | ((q & 0xF) << 4)), (u8)p};
}
inline Bytes EightCode(const u8* d) {
    u32 p, q, t;
    Parities(d, 8, 6, p, q, t);
    return {(u8)((~q & 0x3F) | ((~t & 1) << 6)), (u8)((~p & 0x3F) | 0x40)};
}

inline void Put(Bytes& b, u32 at, const Bytes& v) { std::copy(v.begin(), v.end(), b.begin() + at); }
inline void PutLE(Bytes& b, u32 at, u32 v, u32 n) {
    for (u32 i = 0; i < n; ++i) b[at + i] = (u8)(v >> (8 * i));
}

// The spare values the target checks. Large: a main area of 2048 words.
inline void ExpectSpare(Bytes& page, const SchemeGeometry& g, const Config& c, bool pattern, u32 w) {
    const u32 m = g.MainBytes();
    const bool large = g.page_size == 2048;
    u8* s = page.data() + m;
    if (c.fdm45 && c.version == 2) {
        const u32 slots = large ? (pattern ? 2 : 4) : 1;
        for (u32 i = 0; i < slots; ++i) {
            const u32 at = m + (large ? 16 * i + 8 : 8);
            Put(page, at, HalfCode(page.data() + 512 * i));
            Put(page, at + 3, HalfCode(page.data() + 512 * i + 256));
            if (pattern) Put(page, at + 6, EightCode(page.data() + at - 8));
        }
        return;
    }
    if (pattern) {
        if (large) {
            Put(page, m + 8, SectorCode(page.data()));
            Put(page, m + 24, SectorCode(page.data() + 512));
            PutLE(page, m + 4, w, 4);
        } else {
            Put(page, m, SectorCode(page.data()));
            PutLE(page, m + 12, w, 4);
        }
        return;
    }
    for (u32 i = 0; i < (large ? 4u : 1u); ++i) Put(page, m + (large ? 44 + 4 * i : 8), SectorCode(page.data() + 512 * i));
    const u32 words = g.spare_size * g.data_width / 16;
    u32 sum = 0;
    for (u32 i = 0; i + 1 < words; ++i) sum += s[2 * i] | (s[2 * i + 1] << 8);
    PutLE(page, m + g.spare_size - 2, sum & 0xFFFF, 2);
}

// ---- the layout model ----

struct Model {
    std::vector<u32> map;  // logical -> physical, kNone unmapped
    std::vector<u32> bad_in;
};

inline bool IsBad(const std::vector<u32>& bad, u32 b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); }

inline u32 CodeCount(const Config& c) {
    for (u32 i = 0; i < c.parts.size(); ++i)
        if (c.parts[i].code == 0) return i;
    return (u32)c.parts.size();
}
inline const Part& Fs(const Config& c) { return c.parts[CodeCount(c)]; }
inline u32 Logical(const Config& c) { return c.fdm45 ? Fs(c).max : Fs(c).flag; }
inline u32 Regions(const Config& c) { return Fs(c).size / 256; }
inline u32 TableBlock(const Config& c) { return Fs(c).start + Logical(c) + Regions(c); }

inline Model Place(const Config& c, u32 blocks, const std::vector<u32>& bad) {
    Model m;
    m.map.assign(blocks, kNone);
    const u32 fs = Fs(c).start, n = CodeCount(c);
    // The code area: the good blocks from block 0 in order.
    u32 code_end = fs, k0 = n;
    const bool fota = c.fdm45 && !(c.feature & 1);
    if (fota) {
        for (u32 k = 2; k < n; ++k)
            if (c.parts[k].max) {
                k0 = k;
                break;
            }
        if (k0 < n) code_end = c.parts[k0].start;
    }
    for (u32 l = 0, v = 0; l < code_end; ++l, ++v) {
        while (IsBad(bad, v)) ++v;
        m.map[l] = v;
    }
    for (u32 k = k0; fota && k < n; ++k) {
        const Part& p = c.parts[k - 1];
        u32 v = p.max ? m.map[p.start] + p.max : m.map[p.start + p.size - 1] + 1;
        for (u32 l = c.parts[k].start; l < c.parts[k].start + c.parts[k].size; ++l, ++v) {
            while (IsBad(bad, v)) ++v;
            m.map[l] = v;
        }
    }
    // The regions: each one's good blocks, the first its pattern block.
    const u32 r = Regions(c), lb = Logical(c);
    std::vector<std::vector<u32>> good(r);
    std::vector<u32> cap(r);
    for (u32 i = 0; i < r; ++i) {
        for (u32 b = fs + 256 * i; b < fs + 256 * (i + 1); ++b)
            if (!IsBad(bad, b)) good[i].push_back(b);
        m.bad_in.push_back(256 - (u32)good[i].size());
        cap[i] = (i ? cap[i - 1] : 0) + 244 - m.bad_in[i];
        m.map[fs + lb + i] = good[i][0];
    }
    u32 cur = 0, used = 0;
    for (u32 l = 0; l < lb; ++l) {
        u32 j = 0;
        while (cap[j] <= c.table[l]) ++j;
        if (j != cur) used = 0;
        cur = j;
        m.map[fs + l] = good[j][++used];
    }
    return m;
}

// ---- set-up ----

inline SchemeGeometry Geo(const char* name, u32 main, u32 spare, u8 width, u32 blocks, u32 img) {
    return {name, blocks, img, 4, 24, main, spare, width};
}

inline void SetOptions(SimHost& host, const Config& c) {
    for (u32 i = 0; i < 16; ++i) {
        const Part p = i < c.parts.size() ? c.parts[i] : Part{kNone, 0, 0, 0, 0};
        const std::string n = "MTK Partition " + std::to_string(i + 1) + " ";
        host.SetOption(n + "Start", p.start);
        host.SetOption(n + "Size", p.size);
        host.SetOption(n + "CodeFlag", p.code);
        host.SetOption(n + (c.fdm45 ? "MRFlag" : "MFlag"), p.flag);
        if (c.fdm45) host.SetOption(n + "Max blocks", p.max);
    }
    if (c.fdm45) {
        host.SetOption("Version", c.version);
        host.SetOption("Feature set", c.feature);
    }
}

// The file-system block table into an image, least significant byte first.
inline void WriteTable(std::vector<u8>& img, const SchemeGeometry& g, const Config& c) {
    const u64 at = (u64)TableBlock(c) * g.pages_per_block * g.PageBytes();
    for (u32 i = 0; i < c.table.size(); ++i)
        for (u32 k = 0; k < 4; ++k) img[at + 4 * i + k] = (u8)(c.table[i] >> (8 * k));
}

// The boot page a socket gets: six entries in each of eight records.
inline Bytes BootPage(Bytes boot, const SchemeGeometry& g, const Config& c, const Model& m) {
    for (u32 k = 0; k < 8; ++k)
        for (u32 j = 1; j <= 6; ++j) PutLE(boot, 64 * k + 50 + 2 * (j - 1), j < c.parts[0].size ? m.map[j] : 0, 2);
    ExpectSpare(boot, g, c, false, 0);
    return boot;
}

// Page 0 of region r's pattern block.
inline Bytes PatternPage(Bytes pt, const SchemeGeometry& g, const Config& c, const Model& m, u32 r) {
    const u32 w = 12 + m.bad_in[r];
    PutLE(pt, 64, w, 4);
    PutLE(pt, 320, w, 4);
    ExpectSpare(pt, g, c, true, w);
    return pt;
}

// Scheme 99's set-up: partitions 1 to 3 code (3 with a block table of 5
// entries), the file system from block 16 with two regions and 20 logical
// blocks, whose table sends blocks to both regions and, on sockets with
// bad blocks in region 0, moves the boundary.
inline Config FileTrans() {
    Config c;
    c.parts = {{0, 3, 1, 0, 0}, {3, 4, 1, 0, 0}, {7, 5, 1, 1, 0}, {16, 512, 0, 20, 0}};
    for (u32 i = 0; i < 10; ++i) c.table.push_back(i);
    for (u32 i = 0; i < 5; ++i) c.table.push_back(240 + i);
    for (u32 i = 0; i < 5; ++i) c.table.push_back(300 + i);
    return c;
}
const BadLists kBad = {{{}, {1, 8, 20}, {16, 17, 40}, {5, 100, 101, 272}}};

}  // namespace mtkft
