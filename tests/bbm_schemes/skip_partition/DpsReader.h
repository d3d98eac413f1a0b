// Independent reader of the boot structure's header page that scheme 84
// patches per socket (a 2112-byte page: four sectors of 512 data and 16
// spare bytes), written from the page layout: the fields at their page
// offsets, the sector codes, a bit-level code reference, and a model of the
// patch that walks the bad-block lists as the boot loader's tools describe
// it.
#pragma once

#include <vector>

#include "nand_types.h"

namespace DpsReader {

constexpr u32 kPageBytes = 2112;
constexpr u32 kSectorBytes = 528;

// Page offsets of the header's little-endian words: field 52, the bad-block
// count at 68, and E0 .. E15 (the first sector's 16 spare bytes lie between
// E8 and E9).
constexpr u32 kField52 = 52;
constexpr u32 kCount = 68;
inline u32 EntryOffset(u32 q) { return q <= 8 ? 104 + 48 * q : 120 + 48 * q; }

struct Header {
    u32 field52 = 0;
    u32 count = 0;
    u32 e[16] = {};
    u32 code[4] = {};  // each sector's stored code, bytes 518 .. 520 LSB first
};

inline u32 Le32(const std::vector<u8>& p, u32 at) {
    return (u32)p[at] | (u32)p[at + 1] << 8 | (u32)p[at + 2] << 16 | (u32)p[at + 3] << 24;
}
inline void PutLe32(std::vector<u8>& p, u32 at, u32 v) {
    for (u32 i = 0; i < 4; ++i) p[at + i] = (u8)(v >> (8 * i));
}

inline Header Decode(const std::vector<u8>& page) {
    Header h;
    h.field52 = Le32(page, kField52);
    h.count = Le32(page, kCount);
    for (u32 q = 0; q < 16; ++q) h.e[q] = Le32(page, EntryOffset(q));
    for (u32 s = 0; s < 4; ++s) {
        const u32 at = kSectorBytes * s + 518;
        h.code[s] = (u32)page[at] | (u32)page[at + 1] << 8 | (u32)page[at + 2] << 16;
    }
    return h;
}

// The sector code bit by bit over 256 16-bit words (word m = byte 2m +
// 256 x byte 2m + 1): bit 2j / 2j + 1 the parity of every bit of the words
// whose index has bit j clear / set; bit 16 + 2j / 17 + 2j the parity of the
// bits, over all words, whose position in the word has bit j clear / set;
// then all 24 inverted.
inline u32 Code256Words(const u8* sector) {
    u32 line[8][2] = {}, column[4][2] = {};
    for (u32 m = 0; m < 256; ++m) {
        const u32 w = (u32)sector[2 * m] | (u32)sector[2 * m + 1] << 8;
        for (u32 p = 0; p < 16; ++p) {
            const u32 bit = (w >> p) & 1;
            for (u32 j = 0; j < 8; ++j) line[j][(m >> j) & 1] ^= bit;
            for (u32 j = 0; j < 4; ++j) column[j][(p >> j) & 1] ^= bit;
        }
    }
    u32 r = 0;
    for (u32 j = 0; j < 8; ++j) r |= line[j][0] << (2 * j) | line[j][1] << (2 * j + 1);
    for (u32 j = 0; j < 4; ++j) r |= column[j][0] << (16 + 2 * j) | column[j][1] << (17 + 2 * j);
    return r ^ 0xFFFFFFu;
}

// The page a socket with this ascending bad-block list receives for an
// image page: the list walked record by record for field 52 and for the
// rising run of entries, from the last record down for E15, the count
// written, and each sector's code computed over its patched data.
inline std::vector<u8> Patched(std::vector<u8> page, const std::vector<u32>& bad) {
    u32 v = Le32(page, kField52);
    for (u32 b : bad) {
        if (b > v) break;
        ++v;
    }
    PutLe32(page, kField52, v);
    PutLe32(page, kCount, (u32)bad.size());
    Header h = Decode(page);
    u32 n = 14;
    for (u32 j = 1; j <= 14; ++j)
        if (h.e[j] <= h.e[j - 1]) {
            n = j;
            break;
        }
    for (u32 b : bad)
        for (u32 i = 0; i < n; ++i)
            if (b <= h.e[i]) ++h.e[i];
    for (size_t r = bad.size(); r-- > 0;)
        if (bad[r] >= h.e[15]) --h.e[15];
    for (u32 i = 0; i < n; ++i) PutLe32(page, EntryOffset(i), h.e[i]);
    PutLe32(page, EntryOffset(15), h.e[15]);
    for (u32 s = 0; s < 4; ++s) {
        const u32 c = Code256Words(&page[kSectorBytes * s]);
        for (u32 i = 0; i < 3; ++i) page[kSectorBytes * s + 518 + i] = (u8)(c >> (8 * i));
    }
    return page;
}

}  // namespace DpsReader
