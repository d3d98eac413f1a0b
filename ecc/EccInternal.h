// Helpers shared by the code implementations of this folder only: the
// line/column parity core and a sliced (eight bytes per step) shift-register
// engine for the binary BCH codes. Nothing here depends on the host's byte
// order: buffers are read byte by byte or through memcpy whose lanes are
// only XOR-combined and stored back in memory order.
#pragma once

#include <cstring>

#include "nand_types.h"

namespace ecc_detail {

inline u32 Parity8(u32 v) {
    v ^= v >> 4;
    return (0x6996u >> (v & 0xFu)) & 1u;
}

inline u32 Parity64(u64 w) {
    w ^= w >> 32;
    w ^= w >> 16;
    w ^= w >> 8;
    w ^= w >> 4;
    return (0x6996u >> (u32)(w & 0xFu)) & 1u;
}

// Line/column parities of a block of n bytes. For the bit address
// a = 8*i + b (bit b of byte i), bit k of e is the XOR of all data bits
// whose address has bit k clear, bit k of o the XOR of those with bit k set,
// for k = 0 .. kbits-1.
struct EOParity {
    u32 e;
    u32 o;
    u32 E(int k) const { return (e >> k) & 1u; }
    u32 O(int k) const { return (o >> k) & 1u; }
    // Two-bit group "O_k E_k" (O in the higher bit) and its reverse.
    u32 OE(int k) const { return (O(k) << 1) | E(k); }
    u32 EO(int k) const { return (E(k) << 1) | O(k); }
};

// Eight-byte chunks of a block whose chunk count is a power of two:
// x[q] = XOR of the chunks whose chunk index has bit q set (q below
// log2(chunks)), returned: the XOR of all chunks. Pairs are folded level by
// level, so each chunk costs a few XORs whatever the number of index bits.
inline u64 FoldChunks(const u8* d, u32 chunks, u64* x, int& levels) {
    u64 buf[64];
    levels = 0;
    u32 n = chunks / 2;
    for (u32 i = 0; i < n; i++) {
        u64 a, b;
        std::memcpy(&a, d + 16 * i, 8);
        std::memcpy(&b, d + 16 * i + 8, 8);
        x[0] ^= b;
        buf[i] = a ^ b;
    }
    levels = 1;
    while (n > 1) {
        u64 acc = 0;
        const u32 half = n / 2;
        for (u32 i = 0; i < half; i++) {
            acc ^= buf[2 * i + 1];
            buf[i] = buf[2 * i] ^ buf[2 * i + 1];
        }
        x[levels++] = acc;
        n = half;
    }
    return buf[0];
}

inline bool FoldableChunks(u32 chunks) { return chunks >= 2 && chunks <= 128 && (chunks & (chunks - 1)) == 0; }

inline EOParity ParityEO(const u8* d, u32 n, int kbits) {
    // Eight bytes at a time: the column XOR keeps every byte lane apart,
    // the parity of a chunk gives its contribution to byte-index bits 3 and
    // up; the lanes give index bits 0 to 2 at the end.
    u32 lp = 0;
    u32 c = 0;
    const u32 chunks = n / 8;
    if (chunks) {
        u64 col = 0;
        if (FoldableChunks(chunks)) {
            u64 x[7] = {0, 0, 0, 0, 0, 0, 0};
            int levels;
            col = FoldChunks(d, chunks, x, levels);
            for (int q = 0; q < levels; q++) lp |= Parity64(x[q]) << (3 + q);
        } else {
            for (u32 j = 0; j < chunks; j++) {
                u64 w;
                std::memcpy(&w, d + 8 * j, 8);
                col ^= w;
                lp ^= (j << 3) & (0u - Parity64(w));
            }
        }
        u8 lanes[8];
        std::memcpy(lanes, &col, 8);
        for (u32 r = 0; r < 8; r++) {
            c ^= lanes[r];
            lp ^= r & (0u - Parity8(lanes[r]));
        }
    }
    for (u32 i = chunks * 8; i < n; i++) {
        c ^= d[i];
        lp ^= i & (0u - Parity8(d[i]));
    }
    const u32 mask = (kbits >= 32) ? 0xFFFFFFFFu : ((1u << kbits) - 1u);
    u32 o = Parity8(c & 0xAA) | (Parity8(c & 0xCC) << 1) | (Parity8(c & 0xF0) << 2) | (lp << 3);
    o &= mask;
    const u32 total = Parity8(c);
    EOParity r;
    r.o = o;
    r.e = ((0u - total) & mask) ^ o;
    return r;
}

inline u8 Rev8(u8 v) {
    v = (u8)(((v & 0xF0) >> 4) | ((v & 0x0F) << 4));
    v = (u8)(((v & 0xCC) >> 2) | ((v & 0x33) << 2));
    v = (u8)(((v & 0xAA) >> 1) | ((v & 0x55) << 1));
    return v;
}

inline u64 LoadBE64(const u8* p) {
    return ((u64)GetBE32(p) << 32) | GetBE32(p + 4);
}

// Reverses the bits inside every byte lane of a word.
inline u64 RevLanes(u64 v) {
    v = ((v & 0xF0F0F0F0F0F0F0F0ull) >> 4) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
    v = ((v & 0xCCCCCCCCCCCCCCCCull) >> 2) | ((v & 0x3333333333333333ull) << 2);
    v = ((v & 0xAAAAAAAAAAAAAAAAull) >> 1) | ((v & 0x5555555555555555ull) << 1);
    return v;
}

// Systematic encoder of a binary cyclic code of degree D <= 64*W: the
// remainder of M(x)*x^D modulo g(x), message bits most significant first.
// The register is kept as W 64-bit words holding R(x)*x^(64W-D) (top
// aligned), word W-1 highest. Tables t[k][v] = (v*x^(8k)) * x^D mod g in the
// same layout, so eight message bytes take eight table look-ups.
template <int W>
struct SlicedRemainder {
    u64 t[8][256][W];

    // g: the generator's coefficients below x^D, top aligned as the register.
    void Build(const u64 (&g)[W]) {
        for (int k = 0; k < 8; k++) {
            for (u32 v = 0; v < 256; v++) {
                u64 r[W] = {};
                const u64 m = (u64)v << (8 * k);
                for (int b = 63; b >= 0; b--) {
                    const u64 in = (m >> b) & 1u;
                    const u64 top = r[W - 1] >> 63;
                    for (int w = W - 1; w > 0; w--) r[w] = (r[w] << 1) | (r[w - 1] >> 63);
                    r[0] <<= 1;
                    if (top ^ in)
                        for (int w = 0; w < W; w++) r[w] ^= g[w];
                }
                for (int w = 0; w < W; w++) t[k][v][w] = r[w];
            }
        }
    }

    // Turns the tables into the bit-reversed-lane form: a register kept
    // with the bits of every byte lane reversed then consumes each data
    // byte least significant bit first, without reversing the data.
    void ReverseLanes() {
        for (int k = 0; k < 8; k++) {
            u64 copy[256][W];
            std::memcpy(copy, t[k], sizeof copy);
            for (u32 u = 0; u < 256; u++)
                for (int w = 0; w < W; w++) t[k][u][w] = RevLanes(copy[Rev8((u8)u)][w]);
        }
    }

    // Feeds n bytes into r, each byte most significant bit first.
    void Feed(u64 (&r)[W], const u8* d, u32 n) const {
        u32 i = 0;
        for (; i + 8 <= n; i += 8) {
            const u64 x = r[W - 1] ^ LoadBE64(d + i);
            for (int w = W - 1; w > 0; w--) r[w] = r[w - 1];
            r[0] = 0;
            for (int k = 0; k < 8; k++) {
                const u64* e = t[k][(x >> (8 * k)) & 0xFF];
                for (int w = 0; w < W; w++) r[w] ^= e[w];
            }
        }
        for (; i < n; i++) {
            const u32 f = (u32)(r[W - 1] >> 56) ^ d[i];
            for (int w = W - 1; w > 0; w--) r[w] = (r[w] << 8) | (r[w - 1] >> 56);
            r[0] <<= 8;
            const u64* e = t[0][f];
            for (int w = 0; w < W; w++) r[w] ^= e[w];
        }
    }
};

}  // namespace ecc_detail
