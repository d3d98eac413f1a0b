// Plain bit-serial encoders of the same codes as ecc/, the yardstick of the
// benchmarks: one data bit per step, no tables.
#pragma once

#include <cstring>

#include "nand_types.h"

namespace ref {

// E/O parities one bit at a time; bit k of o / e as in the codes.
inline void BitParities(const u8* d, u32 n, u32& e, u32& o) {
    e = o = 0;
    for (u32 a = 0; a < 8 * n; a++) {
        const u32 m = 0u - ((d[a >> 3] >> (a & 7)) & 1u);
        o ^= a & m;
        e ^= ~a & m;
    }
    o &= 0xFFF;
    e &= 0xFFF;
}

inline u32 OE(u32 e, u32 o, int k) { return (((o >> k) & 1u) << 1) | ((e >> k) & 1u); }

// The 512-byte code in the EccGen3 layout, complemented.
inline void Hamming512(const u8* d, u8* out) {
    u32 e, o;
    BitParities(d, 512, e, o);
    out[0] = (u8)~((OE(e, o, 6) << 6) | (OE(e, o, 5) << 4) | (OE(e, o, 4) << 2) | OE(e, o, 3));
    out[1] = (u8)~((OE(e, o, 10) << 6) | (OE(e, o, 9) << 4) | (OE(e, o, 8) << 2) | OE(e, o, 7));
    out[2] = (u8)~((OE(e, o, 2) << 6) | (OE(e, o, 1) << 4) | (OE(e, o, 0) << 2) | OE(e, o, 11));
}

// The 256-byte code (Compute256 layout).
inline void Hamming256(const u8* d, u8* out) {
    u32 e, o;
    BitParities(d, 256, e, o);
    out[0] = (u8)~((OE(e, o, 10) << 6) | (OE(e, o, 9) << 4) | (OE(e, o, 8) << 2) | OE(e, o, 7));
    out[1] = (u8)~((OE(e, o, 6) << 6) | (OE(e, o, 5) << 4) | (OE(e, o, 4) << 2) | OE(e, o, 3));
    out[2] = (u8)(~((OE(e, o, 2) << 6) | (OE(e, o, 1) << 4) | (OE(e, o, 0) << 2)) | 3u);
}

// The 3-byte spare code (make_ecc_3byte result).
inline int Hamming3(const u8* d) {
    u32 e, o;
    BitParities(d, 3, e, o);
    const u32 v = (OE(e, o, 3) << 8) | (OE(e, o, 2) << 6) | (OE(e, o, 1) << 4) | (OE(e, o, 0) << 2) | OE(e, o, 4);
    return (int)(~v & 0x3FFu);
}

// The 6-byte word code, big-endian word formation.
inline void SixByte(const u8* d, u8* out) {
    u32 e[2] = {0, 0}, o[2] = {0, 0};
    for (u32 a = 0; a < 256; a++) {
        const u32 w = ((u32)d[2 * a] << 8) | d[2 * a + 1];
        for (u32 j = 0; j < 16; j++) {
            const u32 m = 0u - ((w >> j) & 1u);
            const u32 addr = 8 * a + j / 2;
            o[j & 1] ^= addr & m;
            e[j & 1] ^= ~addr & m & 0x7FF;
        }
    }
    std::memset(out, 0, 6);
    for (int c = 0; c < 2; c++) {
        const u32 v = e[c] | (o[c] << 11);
        for (int p = 0; p < 22; p++)
            if ((v >> p) & 1u) out[p / 4] |= (u8)(1u << (2 * (p % 4) + c));
    }
}

inline u16 Crc16(const u8* d, u32 n) {
    u32 c = 0xFFFF;
    for (u32 i = 0; i < n; i++) {
        c ^= d[i];
        for (int b = 0; b < 8; b++) c = (c >> 1) ^ (0x8408u & (0u - (c & 1u)));
    }
    return (u16)c;
}

// Division by g one message bit at a time, message bits most significant
// first; the register holds R(x) * x^(64W - D) in W words, top aligned.
template <int W>
inline void LfsrMsbFirst(const u64 (&g)[W], const u8* d, u32 n, u64 (&r)[W]) {
    for (int w = 0; w < W; w++) r[w] = 0;
    for (u32 i = 0; i < n; i++) {
        for (int b = 7; b >= 0; b--) {
            const u64 fb = (r[W - 1] >> 63) ^ ((d[i] >> b) & 1u);
            for (int w = W - 1; w > 0; w--) r[w] = (r[w] << 1) | (r[w - 1] >> 63);
            r[0] <<= 1;
            const u64 m = 0 - fb;
            for (int w = 0; w < W; w++) r[w] ^= g[w] & m;
        }
    }
}

inline void Bch13t8(const u8* d, u8* parity) {
    static const u64 g[2] = {0x41C5C4FB23000000ull, 0x15F914E07B0C1387ull};
    u64 r[2];
    LfsrMsbFirst<2>(g, d, 512, r);
    for (int i = 0; i < 8; i++) parity[i] = (u8)(r[1] >> (56 - 8 * i));
    for (int i = 0; i < 5; i++) parity[8 + i] = (u8)(r[0] >> (56 - 8 * i));
}

inline void Bch13t4(const u8* d, u8* parity) {
    static const u64 g[1] = {0x381A10BDA2D8Full << 12};
    u64 r[1];
    LfsrMsbFirst<1>(g, d, 512, r);
    for (int i = 0; i < 8; i++) parity[i] = (u8)(r[0] >> (56 - 8 * i));
}

// 240-bit division, data bytes least significant bit first; genLow: the
// generator's coefficients x^0 .. x^239.
inline void Bch15t16(const int* genLow, const u8* d, u8* parity) {
    u64 g[4] = {0, 0, 0, 0};  // bit k + 16 = coefficient of x^k
    for (int k = 0; k < 240; k++)
        if (genLow[k]) g[(k + 16) / 64] |= 1ull << ((k + 16) % 64);
    u64 r[4] = {0, 0, 0, 0};
    for (u32 i = 0; i < 2080; i++) {
        for (int b = 0; b < 8; b++) {
            const u64 fb = (r[3] >> 63) ^ ((d[i] >> b) & 1u);
            for (int w = 3; w > 0; w--) r[w] = (r[w] << 1) | (r[w - 1] >> 63);
            r[0] <<= 1;
            const u64 m = 0 - fb;
            for (int w = 0; w < 4; w++) r[w] ^= g[w] & m;
        }
    }
    for (int i = 0; i < 30; i++) {
        u32 v = 0;
        for (int j = 0; j < 8; j++) {
            const int k = 8 * i + j + 16;
            v |= (u32)((r[k / 64] >> (k % 64)) & 1u) << (7 - j);
        }
        parity[i] = (u8)v;
    }
}

// GF(2^9) product by shift and add, one bit of b per step.
inline u32 Gf9MulBitSerial(u32 a, u32 b) {
    u32 r = 0;
    for (int i = 8; i >= 0; i--) {
        r <<= 1;
        if (r & 0x200) r ^= 0x211;
        if ((b >> i) & 1u) r ^= a;
    }
    return r;
}

// The NFC v2 sector code with bit-serial field products; g: the generator
// coefficients x^0 .. x^7 as field elements.
inline void Rs9(const u32 (&g)[8], const u8* sector, u8* spare) {
    u32 r[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    u32 pos = 0;
    for (int s = 0; s < 462; s++) {
        u32 sym = 0;
        for (int b = 0; b < 9 && pos < 4152; b++, pos++) sym |= (u32)((~sector[pos / 8] >> (pos % 8)) & 1u) << b;
        const u32 f = r[7] ^ sym;
        for (int i = 7; i > 0; i--) r[i] = r[i - 1] ^ Gf9MulBitSerial(f, g[i]);
        r[0] = Gf9MulBitSerial(f, g[0]);
    }
    u8 out[9] = {};
    u32 bit = 0;
    for (int i = 7; i >= 0; i--)
        for (int b = 0; b < 9; b++, bit++)
            if ((r[i] >> b) & 1u) out[bit / 8] |= (u8)(1u << (bit % 8));
    for (int i = 0; i < 9; i++) spare[7 + i] = (u8)~out[i];
}

}  // namespace ref
