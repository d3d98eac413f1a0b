// The target's view of the XSR/GBBM2 control pages, written from their
// on-flash format for the tests: the codes over a sector recomputed bit by
// bit, the PCB page, the partition-information page, the block map sectors
// and the spare values of built pages.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "nand_types.h"
#include "tests/support/ByteOrder.h"

namespace xsr_test {

typedef std::vector<std::pair<u32, u32>> Pairs;  // {bad block, replacement}

// Line/column parities of n bytes over bit addresses 8i + b: E[k] / O[k] the
// parity of the set bits whose address has bit k clear / set.
struct BitParities {
    int E[14] = {0};
    int O[14] = {0};
};
inline BitParities Parities(const u8* d, int n) {
    BitParities p;
    for (int i = 0; i < n; i++)
        for (int b = 0; b < 8; b++) {
            if (!((d[i] >> b) & 1)) continue;
            const int addr = 8 * i + b;
            for (int k = 0; k < 14; k++) ((addr >> k) & 1 ? p.O : p.E)[k] ^= 1;
        }
    return p;
}
inline u8 Pack(int b7, int b6, int b5, int b4, int b3, int b2, int b1, int b0) {
    return (u8)(b7 << 7 | b6 << 6 | b5 << 5 | b4 << 4 | b3 << 3 | b2 << 2 | b1 << 1 | b0);
}

// 3-byte line/column code of 512 bytes, uncomplemented.
inline std::vector<u8> RefCode(const u8* d) {
    const BitParities p = Parities(d, 512);
    const int *E = p.E, *O = p.O;
    return {Pack(O[6], E[6], O[5], E[5], O[4], E[4], O[3], E[3]),
            Pack(O[10], E[10], O[9], E[9], O[8], E[8], O[7], E[7]),
            Pack(O[2], E[2], O[1], E[1], O[0], E[0], O[11], E[11])};
}
// The same code with every bit complemented, as the four-sector chunks
// carry it.
inline std::vector<u8> RefCodeComplemented(const u8* d) {
    std::vector<u8> c = RefCode(d);
    for (u8& b : c) b = (u8)~b;
    return c;
}

// 4-byte code of 512 bytes: LP(k, v) the parity of the bits of the bytes
// whose index has bit k equal to v (k = 0 .. 10), CP(m, v) the parity of the
// bits of the XOR of all bytes whose bit number has bit m equal to v; every
// bit complemented, the low nibble of the last byte 0.
inline std::vector<u8> RefCode4(const u8* d) {
    int LP[11][2] = {{0}}, CP[3][2] = {{0}};
    u8 x = 0;
    for (int i = 0; i < 512; i++) {
        x ^= d[i];
        int par = 0;
        for (int b = 0; b < 8; b++) par ^= (d[i] >> b) & 1;
        for (int k = 0; k < 11; k++) LP[k][(i >> k) & 1] ^= par;
    }
    for (int b = 0; b < 8; b++)
        for (int m = 0; m < 3; m++) CP[m][(b >> m) & 1] ^= (x >> b) & 1;
    auto n = [](int v) { return v ^ 1; };
    return {Pack(n(LP[3][1]), n(LP[3][0]), n(LP[2][1]), n(LP[2][0]), n(LP[1][1]), n(LP[1][0]), n(LP[0][1]),
                 n(LP[0][0])),
            Pack(n(LP[7][1]), n(LP[7][0]), n(LP[6][1]), n(LP[6][0]), n(LP[5][1]), n(LP[5][0]), n(LP[4][1]),
                 n(LP[4][0])),
            Pack(n(CP[2][1]), n(CP[2][0]), n(CP[1][1]), n(CP[1][0]), n(CP[0][1]), n(CP[0][0]), n(LP[8][1]),
                 n(LP[8][0])),
            Pack(n(LP[10][1]), n(LP[10][0]), n(LP[9][1]), n(LP[9][0]), 0, 0, 0, 0)};
}

// 3-byte code e0 e1 e2 of a sector taken as 256 16-bit words
// V[w] = 256 D[2w] + D[2w + 1]: VP(k, v) over the word-index bits (k = 0 ..
// 7), ZP(m, v) over the bit numbers of the XOR of all words (m = 0 .. 3);
// every bit complemented.
inline std::vector<u8> RefCodeWords16(const u8* d) {
    int VP[8][2] = {{0}}, ZP[4][2] = {{0}};
    u32 z = 0;
    for (int w = 0; w < 256; w++) {
        const u32 v = (u32)d[2 * w] << 8 | d[2 * w + 1];
        z ^= v;
        int par = 0;
        for (int b = 0; b < 16; b++) par ^= (v >> b) & 1;
        for (int k = 0; k < 8; k++) VP[k][(w >> k) & 1] ^= par;
    }
    for (int b = 0; b < 16; b++)
        for (int m = 0; m < 4; m++) ZP[m][(b >> m) & 1] ^= (z >> b) & 1;
    auto n = [](int v) { return v ^ 1; };
    return {Pack(n(VP[3][1]), n(VP[3][0]), n(VP[2][1]), n(VP[2][0]), n(VP[1][1]), n(VP[1][0]), n(VP[0][1]),
                 n(VP[0][0])),
            Pack(n(VP[7][1]), n(VP[7][0]), n(VP[6][1]), n(VP[6][0]), n(VP[5][1]), n(VP[5][0]), n(VP[4][1]),
                 n(VP[4][0])),
            Pack(n(ZP[3][1]), n(ZP[3][0]), n(ZP[2][1]), n(ZP[2][0]), n(ZP[1][1]), n(ZP[1][0]), n(ZP[0][1]),
                 n(ZP[0][0]))};
}

inline std::vector<u8> Unswapped(const std::vector<u8>& v, bool swapped) {
    return swapped ? BytePairsSwapped(v) : v;
}

inline bool AllFF(const u8* p, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (p[i] != 0xFF) return false;
    return true;
}
inline bool AllFF(const std::vector<u8>& v) { return !v.empty() && AllFF(v.data(), v.size()); }

inline std::vector<u8> Bytes(const std::vector<u8>& v, size_t at, size_t n) {
    if (v.size() < at + n) return {};
    return std::vector<u8>(v.begin() + at, v.begin() + at + n);
}

struct PcbView {
    std::string signature;
    u16 one = 0;
    u16 block = 0;
    bool wellFormed = false;  // eight zero bytes, then 0xFF to the sector end
};

inline PcbView ReadPcb(const std::vector<u8>& page, size_t at = 0) {
    PcbView v;
    if (page.size() < at + 512) {
        v.signature = "<no page>";
        return v;
    }
    const u8* s = page.data() + at;
    v.signature.assign((const char*)s, 8);
    v.one = (u16)(s[8] | s[9] << 8);
    v.block = (u16)(s[10] | s[11] << 8);
    v.wellFormed = AllFF(s + 20, 512 - 20);
    for (int i = 12; i < 20; i++) v.wellFormed = v.wellFormed && s[i] == 0;
    return v;
}

inline u32 LE32(const u8* p) { return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24; }

struct PartView {
    std::string signature;  // the 8-byte field
    u32 version = 0;
    u32 count = 0;
    std::vector<std::vector<u32>> entries;  // {id, attr, start, length}
    bool tailIs = false;  // the sector after the last entry holds only `tail`
};

// A partition-information page in the first sector at `at`; `tail` the byte
// expected after the last entry.
inline PartView ReadParti(const std::vector<u8>& page, size_t at = 0, u8 tail = 0xFF) {
    PartView v;
    if (page.size() < at + 512) return v;
    const u8* s = page.data() + at;
    v.signature.assign((const char*)s, 8);
    v.version = LE32(s + 8);
    v.count = LE32(s + 12);
    const u32 n = std::min<u32>(v.count, 31);
    for (u32 i = 0; i < n; i++) {
        const u8* e = s + 16 + 16 * i;
        v.entries.push_back({LE32(e), LE32(e + 4), LE32(e + 8), LE32(e + 12)});
    }
    v.tailIs = true;
    for (u32 i = 16 + 16 * n; i < 512; i++) v.tailIs = v.tailIs && s[i] == tail;
    return v;
}

// The EPIA page in the sector at `at`: the id and size, then two text
// fields of 252 bytes, each the text up to its first 0xFF.
struct EpiaView {
    u32 id = 0, size = 0;
    std::string inf1, inf2;
    bool padded = false;  // every byte after each text up to its field's end is 0xFF
};
inline EpiaView ReadEpia(const std::vector<u8>& page, size_t at = 0) {
    EpiaView v;
    if (page.size() < at + 512) return v;
    const u8* s = page.data() + at;
    v.id = LE32(s);
    v.size = LE32(s + 4);
    v.padded = true;
    for (int f = 0; f < 2; f++) {
        const u8* t = s + 8 + 252 * f;
        size_t n = 0;
        while (n < 252 && t[n] != 0xFF) n++;
        (f ? v.inf2 : v.inf1).assign((const char*)t, n);
        v.padded = v.padded && AllFF(t + n, 252 - n);
    }
    return v;
}

inline std::string Hex4(const u8* s) {
    char h[16];
    std::snprintf(h, sizeof h, "%02X %02X %02X %02X", s[0], s[1], s[2], s[3]);
    return h;
}

// Records of one map sector turned back into absolute block numbers; bytes
// after the last record that are not 0xFF come back as a bogus pair.
inline Pairs ReadMap(const std::vector<u8>& page, u32 rbaStart, size_t at = 0) {
    Pairs out;
    if (page.size() < at + 512) return {{0xDEAD, 0xDEAD}};
    const u8* s = page.data() + at;
    int k = 0;
    for (; k < 127; k++) {
        const u8* r = s + 4 + 4 * k;
        if (AllFF(r, 4)) break;
        out.push_back({(u32)(r[0] | r[1] << 8), rbaStart + (u32)(r[2] | r[3] << 8)});
    }
    if (!AllFF(s + 4 + 4 * k, 512 - 4 - 4 * k)) out.push_back({0xDEAD, 0xBEEF});
    return out;
}
// The records of consecutive map sectors, one after the other.
inline Pairs ReadMaps(const std::vector<u8>& page, u32 rbaStart, std::vector<size_t> ats) {
    Pairs out;
    for (size_t at : ats) {
        Pairs p = ReadMap(page, rbaStart, at);
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Spare of a 512-byte page with the page address field.
inline std::vector<u8> SmallSpare(u32 addr, const std::vector<u8>& c) {
    return {(u8)addr, (u8)(addr >> 8), (u8)(addr >> 16), 0xFE, 0xFF, 0xFF, c[0], c[1],
            c[2],     0,              0,                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
}
// Spare of a 512-byte page without the address field.
inline std::vector<u8> SmallSpareNoAddr(const std::vector<u8>& c) {
    return {0xFE, 0xFF, 0xFF, c[0], c[1], c[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
}

const u8 kLargeMarks[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF};

}  // namespace xsr_test
