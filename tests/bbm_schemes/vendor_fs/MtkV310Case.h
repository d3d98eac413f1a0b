// Test set-ups of scheme 232 "MTK WCT/SE2/CS5 Style V310": an IM image
// written from a small description (the IM header, the boot-image and image
// tables, the physical block order, the file-system region headers and
// entry tables), a small model of where each logical block goes on a socket
// and what the patched pages must carry, and a reader of the device pages
// (the 528-byte sectors, their BCH parity, the fields as the target reads
// them).
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/ecc/EccOracle.h"
#include "tests/support/ByteOrder.h"
#include "tests/support/SchemeFixture.h"

namespace v310 {

using Bytes = std::vector<u8>;
const u32 kNone = 0xFFFFFFFFu;

struct Img {
    u32 first, count, flags, max;
};
// A file-system region: header words and entries (block << 8 | group).
struct Region {
    u32 header_blks, groups, data_blks, reserve_start, table_bytes;
    std::vector<u32> entries;
};
struct FsImage {
    Img img;
    std::vector<Region> regions;  // one after the other from the image's first block
};
struct Config {
    std::vector<Img> boot, code;
    std::vector<FsImage> fs;
    std::vector<u32> phy;  // the target's block order
};

// Writes v little-endian as the target reads it: on a 16-bit part the
// bytes of each pair are exchanged in the image.
inline void Put32(Bytes& img, const SchemeGeometry& g, u64 off, u32 v) {
    for (u32 i = 0; i < 4; ++i) img[g.data_width == 16 ? (off + i) ^ 1 : off + i] = (u8)(v >> (8 * i));
}
inline u32 Get32(const Bytes& b, u64 off) {
    return (u32)b[off] | (u32)b[off + 1] << 8 | (u32)b[off + 2] << 16 | (u32)b[off + 3] << 24;
}
inline u16 Get16(const Bytes& b, u64 off) { return (u16)(b[off] | b[off + 1] << 8); }
inline u64 BlockRaw(const SchemeGeometry& g, u64 block) { return block * g.pages_per_block * g.PageBytes(); }

// Where the writer puts the tables: both in page 0 of block 0, the block
// order from page 1.
const u32 kBootTableAt = 256, kImageTableAt = 768;

inline u32 Words(const std::vector<u32>& v, size_t i) { return i < v.size() ? v[i] : 0; }

// The IM header and everything it points to into img (which covers the
// regions' blocks). Page 0 of every block keeps an erased bad-block
// indicator in its spare area.
inline void WriteIm(Bytes& img, const Config& c, const SchemeGeometry& g) {
    const u32 raw = g.PageBytes(), main = g.MainBytes();
    for (u64 b = 0; b * g.pages_per_block * raw < img.size(); ++b)
        for (u32 i = 0; i < 2; ++i) img[BlockRaw(g, b) + main + i] = 0xFF;
    const u32 images = (u32)(c.code.size() + c.fs.size());
    const u32 w[12] = {(g.pages_per_block * main / 1024) << 16 | main, 0, g.data_width, 3u << 16 | 0x500, 1, 0, 0, 0,
                       kBootTableAt, kImageTableAt, raw, images << 16 | (u32)c.boot.size()};
    for (u32 i = 0; i < 12; ++i) Put32(img, g, 4 * i, w[i]);
    auto entry = [&](u64 at, const Img& m) {
        Put32(img, g, at, m.first);
        Put32(img, g, at + 4, m.count);
        Put32(img, g, at + 8, m.flags);
        Put32(img, g, at + 12, m.max);
    };
    for (u32 i = 0; i < c.boot.size(); ++i) entry(kBootTableAt + 16 * i, c.boot[i]);
    for (u32 i = 0; i < c.code.size(); ++i) entry(kImageTableAt + 16 * i, c.code[i]);
    for (u32 i = 0; i < c.fs.size(); ++i) entry(kImageTableAt + 16 * (c.code.size() + i), c.fs[i].img);
    Put32(img, g, raw, (u32)c.phy.size());
    for (u32 x = 0; x < c.phy.size(); ++x) Put32(img, g, raw + 4 + 4 * x, c.phy[x]);
    for (const FsImage& f : c.fs) {
        u64 e = f.img.first;
        for (const Region& r : f.regions) {
            const u64 h = BlockRaw(g, e);
            const u32 words[8] = {r.header_blks, r.groups, (u32)r.entries.size(), r.data_blks, 0, r.reserve_start, 0,
                                  r.table_bytes};
            for (u32 i = 0; i < 8; ++i) Put32(img, g, h + 4 * i, words[i]);
            for (u32 i = 0; i < r.entries.size(); ++i) Put32(img, g, h + 48 + 4 * i, r.entries[i]);
            const u64 block_main = (u64)g.pages_per_block * main;
            e += r.header_blks + (r.table_bytes + block_main - 1) / block_main + r.data_blks;
        }
    }
}

// Two boot images (the first with an extent), five code images (an
// extent, a rotated one, a block list from page 1, the U-image and the
// B-image) and one file-system image of two regions: the second with a
// map area of two blocks. Blocks 4 to 47 in the target's order pairwise
// exchanged; the regions' blocks from 48.
inline Config Standard(const SchemeGeometry& g) {
    Config c;
    c.boot = {{1, 2, 0, 4}, {3, 1, 0, 0}};
    c.code = {{4, 3, 0, 5}, {7, 3, 0x40, 0}, {10, 2, 0x01 | 0x20, 4}, {12, 1, 0x10, 0}, {13, 1, 0x80, 0}};
    for (u32 x = 0; x < 48; ++x) c.phy.push_back(x < 4 ? x : x ^ 1);
    const u32 block_main = g.pages_per_block * g.MainBytes();
    Region r0{1, 2, 3, 3, 2148, {}};
    for (u32 b : {48u, 49u, 50u, 51u, 52u, 53u, 54u, 55u, 56u}) r0.entries.push_back(b << 8 | ((b == 49 || b == 52 || b == 54) ? 1 : 0));
    Region r1{0, 1, 1, 1, block_main + 64, {}};
    for (u32 b : {57u, 58u, 59u, 60u, 61u}) r1.entries.push_back(b << 8);
    c.fs = {{{16, 8, 0x04, 0}, {r0, r1}}};
    return c;
}
// Every socket's own bad blocks: none; a block of boot image 0, a code
// block replaced from the pool and a data block replaced twice; the two top
// blocks and a rotated image's position; a group-1 data block whose first
// reserve is bad too.
const BadLists kBad = {{{}, {1, 7, 48, 51}, {13, 57, 62, 63}, {20, 30, 49, 52}}};

// ---- the model ----

struct Placement {
    std::vector<u32> phys, index;
    bool failed = false;
    std::vector<u32> boot_remap, code_remap;  // start, end, last page per image
    u32 boot_start = 0, boot_end = 0, code_start = 0, code_resv = 0;
    // Per region, the mapping table's patched 16-bit values by table byte.
    std::vector<std::map<u32, u16>> table;
    std::map<u32, u32> map_bytes;  // patched table bytes per map block
};

inline Placement Model(const Config& c, const SchemeGeometry& g, const std::vector<u32>& bad) {
    const u32 D = g.dev_blocks, P = g.pages_per_block, M = g.MainBytes();
    Placement m;
    m.phys.assign(D, kNone);
    m.index.assign(D, kNone);
    std::vector<bool> used(D, false);
    for (u32 b : bad) used[b] = true;
    u32 dummy = D;
    while (dummy-- > 0 && used[dummy]) {}
    used[dummy] = true;
    m.phys[0] = dummy;
    auto next_free = [&](u32& x) {
        while (x < c.phy.size() && used[c.phy[x]]) ++x;
        if (x >= c.phy.size()) m.failed = true;
        return !m.failed;
    };
    u32 x = 0;
    for (u32 i = 0; i < c.boot.size(); ++i) {
        const Img& im = c.boot[i];
        const u32 at = x;
        for (u32 k = 0; k < im.count; ++k) {
            if (i == 0) {
                while (used[x]) ++x;
                m.phys[im.first + k] = x;
            } else {
                if (!next_free(x)) return m;
                m.phys[im.first + k] = c.phy[x];
            }
            m.index[im.first + k] = x++;
        }
        const u32 start = i == 0 ? im.first : im.count ? m.index[im.first] : at;
        if (im.max && x > start + im.max) {
            m.failed = true;
            return m;
        }
        if (i == 0)
            for (u32 p = 0; p < c.phy.size(); ++p)
                if (c.phy[p] == m.phys[im.first + im.count - 1]) {
                    x = p + 1;
                    break;
                }
        const u32 end = im.max ? (start + im.max) * P : x * P;
        m.boot_remap.insert(m.boot_remap.end(), {start * P, end, x * P - 1});
        x = end / P;
    }
    m.boot_end = m.boot_remap[3 * (c.boot.size() - 1) + 1];
    m.boot_start = c.boot.size() > 1 ? m.boot_remap[3] : m.boot_end;
    const u32 cs = m.boot_end / P;
    m.code_start = cs;
    x = cs;
    u32 prev_end = 0;
    for (u32 j = 0; j < c.code.size(); ++j) {
        const Img& im = c.code[j];
        u32 pool = cs + im.count;
        for (u32 k = 0; k < im.count; ++k) {
            const u32 b = im.first + k;
            if (j == 0) {
                u32 blk = c.phy[x];
                if (used[blk]) {
                    while (used[c.phy[pool]]) ++pool;
                    blk = c.phy[pool++];
                }
                m.phys[b] = blk;
            } else {
                if (!next_free(x)) return m;
                m.phys[b] = c.phy[x];
            }
            m.index[b] = x++;
            if (k && (im.flags & 0x40)) {
                std::swap(m.phys[b], m.phys[im.first]);
                std::swap(m.index[b], m.index[im.first]);
            }
        }
        const u32 start = j == 0 ? cs * P : prev_end + 1;
        if (j == 0) x = std::max(x, pool);
        if (im.max && x > start / P + im.max) {
            m.failed = true;
            return m;
        }
        const u32 end = (im.max ? start + im.max * P : x * P) - 1;
        m.code_remap.insert(m.code_remap.end(), {start, end, x * P - 1});
        prev_end = end;
        x = (end + 1) / P;
        if (j == 0) m.code_resv = im.max ? cs + im.max - 1 : end / P;
    }
    for (const FsImage& f : c.fs) {
        u32 e = f.img.first;
        for (const Region& r : f.regions) {
            const u32 block_main = P * M;
            const u32 map_blks = (r.table_bytes + block_main - 1) / block_main;
            const u32 ms = e + r.header_blks;
            std::map<u32, u16> t;
            std::vector<u32> idx(r.groups, r.reserve_start);
            for (u32 k = 0; k < r.data_blks; ++k) {
                u32 blk = r.entries[k] >> 8;
                const u32 grp = r.entries[k] & 0xFF;
                if (used[blk]) {
                    u32 i = idx[grp];
                    while (i < r.entries.size() && ((r.entries[i] & 0xFF) != grp || used[r.entries[i] >> 8])) ++i;
                    if (i >= r.entries.size()) {
                        m.failed = true;
                        return m;
                    }
                    blk = r.entries[i] >> 8;
                    t[2 * k] = (u16)(i / r.groups);
                    t[r.table_bytes - 16 + 2 * grp] = (u16)(i / r.groups + 1);
                    idx[grp] = i + 1;
                }
                m.phys[ms + map_blks + k] = blk;
            }
            if (!t.empty())
                for (u32 i = 0; i < map_blks; ++i)
                    m.map_bytes[ms + i] = i + 1 < map_blks ? block_main : r.table_bytes - (map_blks - 1) * block_main;
            int top = (int)r.entries.size() - 1;
            for (u32 i = 0; i < map_blks; ++i) {
                while (top >= (int)idx[0] && ((r.entries[top] & 0xFF) || used[r.entries[top] >> 8])) --top;
                if (top < (int)idx[0]) {
                    m.failed = true;
                    return m;
                }
                m.phys[ms + i] = r.entries[top--] >> 8;
            }
            m.table.push_back(t);
            e = ms + map_blks + r.data_blks;
        }
    }
    return m;
}

// ---- the reader ----

// The code's generator, from the field x^13 + x^4 + x^3 + x + 1.
inline u64 Generator() {
    static const u64 g = [] {
        const oracle::Poly p = oracle::BchGenerator(oracle::Field(13, 0x201B), 4);
        u64 v = 0;
        for (size_t k = 0; k < p.size(); ++k) v |= (u64)p[k] << k;
        return v;
    }();
    return g;
}
// True when a 528-byte sector is a codeword: bytes 0 to 519 read backwards
// (byte 519 bit 7 lowest), then the 52 parity bits from byte 520 bit 7 down
// to byte 526 bit 0, divisible by g(x). The highest coefficient goes first.
inline bool SectorIsCodeword(const u8* s) {
    const u64 g = Generator(), top = 1ull << 52;
    u64 r = 0;
    auto feed = [&](int bit) {
        r = (r << 1) | (u64)bit;
        if (r & top) r ^= g;
    };
    for (int i = 0; i < 520; ++i)
        for (int b = 0; b < 8; ++b) feed((s[i] >> b) & 1);
    for (int k = 51; k >= 0; --k) {
        const int byte = 526 - (k + 4) / 8, bit = 7 - (k + 4) % 8;
        feed((s[byte] >> bit) & 1);
    }
    return r == 0;
}

// A device page (image byte order) back to the image's layout: main area,
// then spare area.
inline Bytes FromDevice(const Bytes& dev, const SchemeGeometry& g) {
    const u32 main = g.MainBytes();
    Bytes page(dev.size());
    for (u32 i = 0; 528 * (i + 1) <= dev.size(); ++i) {
        std::copy(dev.begin() + 528 * i, dev.begin() + 528 * i + 512, page.begin() + 512 * i);
        std::copy(dev.begin() + 528 * i + 512, dev.begin() + 528 * (i + 1), page.begin() + main + 16 * i);
    }
    return page;
}
// The same page as the target reads it (a 16-bit part's pairs exchanged).
inline Bytes Target(Bytes b, const SchemeGeometry& g) {
    if (g.data_width == 16) SwapBytePairs(b);
    return b;
}
// Every sector of a device page carries its parity (in the target's order).
inline bool ParityOk(const Bytes& dev, const SchemeGeometry& g) {
    const Bytes t = Target(dev, g);
    for (u32 s = 0; s + 528 <= t.size(); s += 528)
        if (!SectorIsCodeword(t.data() + s)) return false;
    return true;
}
// A built page without its parity bytes (each sector's 520 to 526, bits 3
// to 0 of 526 only) compared with the image page it was built from: the
// bytes that differ (in the target's layout), other than the parity.
inline std::vector<u32> Changed(const Bytes& dev, const Bytes& image_page, const SchemeGeometry& g) {
    const Bytes d = Target(dev, g);
    Bytes want(dev.size());
    const Bytes ip = Target(image_page, g);
    const u32 main = g.MainBytes();
    for (u32 i = 0; 528 * (i + 1) <= dev.size(); ++i) {
        std::copy(ip.begin() + 512 * i, ip.begin() + 512 * i + 512, want.begin() + 528 * i);
        std::copy(ip.begin() + main + 16 * i, ip.begin() + main + 16 * i + 16, want.begin() + 528 * i + 512);
    }
    std::vector<u32> out;
    for (u32 k = 0; k < d.size(); ++k) {
        const u32 in = k % 528;
        const u8 m = in >= 520 && in < 526 ? 0 : in == 526 ? 0xF0 : 0xFF;
        if ((d[k] & m) != (want[k] & m)) out.push_back(k);
    }
    return out;
}
// Field at target byte `off` of a device page's data: sector off / 512.
inline u32 Field32(const Bytes& dev, const SchemeGeometry& g, u32 off) {
    return Get32(Target(FromDevice(dev, g), g), off);
}

// The image page as the scheme hands it on unchanged: in the device layout.
inline Bytes ToDevice(const Bytes& page, const SchemeGeometry& g) {
    const u32 main = g.MainBytes();
    Bytes dev(page.size());
    for (u32 i = 0; 528 * (i + 1) <= page.size(); ++i) {
        std::copy(page.begin() + 512 * i, page.begin() + 512 * i + 512, dev.begin() + 528 * i);
        std::copy(page.begin() + main + 16 * i, page.begin() + main + 16 * i + 16, dev.begin() + 528 * i + 512);
    }
    return dev;
}

// The dummy block's page 0 as the target reads it: the text, erased bytes,
// the indicator least significant byte first at 512.
inline Bytes DummyPage(const SchemeGeometry& g, const std::string& text = "REMARKED BLOCK", u16 bi = 0x1234) {
    Bytes t(g.PageBytes(), 0xFF);
    std::copy(text.begin(), text.end(), t.begin());
    t[512] = (u8)bi;
    t[513] = (u8)(bi >> 8);
    return Target(t, g);
}

}  // namespace v310
