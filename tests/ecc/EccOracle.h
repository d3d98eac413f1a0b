// Independent references for the code tests: bit-by-bit parities, output
// layouts written as the bit tables of the codes, a small table-built
// Galois field, and binary polynomial arithmetic. None of it shares code
// with ecc/.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "nand_types.h"

namespace oracle {

using Bytes = std::vector<u8>;

inline Bytes RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = (u8)(rng() & 0xFF);
    return b;
}

// CRC-32 most significant bit first, polynomial 0x04C11DB7, initial value
// and final XOR all ones, bit by bit.
inline u32 Crc32Bzip2(const u8* p, size_t n) {
    u32 c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= (u32)p[i] << 24;
        for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
    }
    return ~c;
}

// Reflected CRC-32 (polynomial 0xEDB88320 unless another reflected one is
// given) from a start value, bit by bit, neither the start value nor the
// result complemented.
inline u32 Crc32Reflected(u32 c, const u8* p, size_t n, u32 poly = 0xEDB88320u) {
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ poly : c >> 1;
    }
    return c;
}

// Line/column parities bit by bit: O collects the addresses of the set
// bits, E their complements.
struct Parities {
    u32 e = 0, o = 0;
};

inline Parities BitParities(const u8* d, size_t n, int kbits) {
    Parities p;
    const u32 mask = (1u << kbits) - 1;
    for (size_t a = 0; a < 8 * n; a++) {
        if ((d[a / 8] >> (a % 8)) & 1) {
            p.o ^= (u32)a & mask;
            p.e ^= ~(u32)a & mask;
        }
    }
    return p;
}

// One output bit: a parity E_k / O_k (possibly complemented) or a constant.
struct OutBit {
    char kind;  // 'E', 'O', '0', '1'
    int k;
    bool inverted;
};

// A layout is one string per output byte, eight tokens from bit 7 down to
// bit 0, e.g. "O6 E6 O5 E5 O4 E4 O3 E3"; complement inverts every parity.
struct Layout {
    std::vector<std::vector<OutBit>> bytes;
    int kbits;
};

inline Layout MakeLayout(std::vector<std::string> rows, int kbits, bool complement) {
    Layout l;
    l.kbits = kbits;
    for (auto& row : rows) {
        std::istringstream in(row);
        std::vector<OutBit> bits;
        std::string t;
        while (in >> t) {
            OutBit b{t[0], 0, complement};
            if (t[0] == 'E' || t[0] == 'O') b.k = std::stoi(t.substr(1));
            bits.push_back(b);
        }
        l.bytes.push_back(bits);
    }
    return l;
}

inline Bytes Pack(const Layout& l, const Parities& p) {
    Bytes out;
    for (auto& row : l.bytes) {
        u32 v = 0;
        for (size_t i = 0; i < 8; i++) {
            const OutBit& b = row[i];
            u32 bit;
            if (b.kind == '0' || b.kind == '1') {
                bit = b.kind == '1';
            } else {
                bit = ((b.kind == 'E' ? p.e : p.o) >> b.k) & 1;
                if (b.inverted) bit ^= 1;
            }
            v |= bit << (7 - i);
        }
        out.push_back((u8)v);
    }
    return out;
}

// Output bits that a flip of the data bit at address a must change: O_k
// where bit k of a is set, E_k where it is clear.
inline Bytes FlipPattern(const Layout& l, u32 a) {
    Bytes out;
    for (auto& row : l.bytes) {
        u32 v = 0;
        for (size_t i = 0; i < 8; i++) {
            const OutBit& b = row[i];
            if (b.kind != 'E' && b.kind != 'O') continue;
            const bool set = (a >> b.k) & 1;
            if ((b.kind == 'O') == set) v |= 1u << (7 - i);
        }
        out.push_back((u8)v);
    }
    return out;
}

// The 3-byte code of 512 bytes read as 128 little-endian 32-bit words, by
// its word rule: WP(k, v) the parity of the words whose index has bit k
// equal to v, QP(m, v) the parity of the bits of the XOR of all words whose
// bit number has bit m equal to v; every bit complemented.
inline Bytes LittleEndianWordCode(const u8* d) {
    u32 wp[7][2] = {}, qp[5][2] = {};
    u32 y = 0;
    for (u32 j = 0; j < 128; j++) {
        const u32 w = (u32)d[4 * j] | ((u32)d[4 * j + 1] << 8) | ((u32)d[4 * j + 2] << 16) | ((u32)d[4 * j + 3] << 24);
        u32 par = 0;
        for (u32 x = w; x; x >>= 1) par ^= x & 1u;
        for (int k = 0; k < 7; k++) wp[k][(j >> k) & 1u] ^= par;
        y ^= w;
    }
    for (u32 b = 0; b < 32; b++)
        for (int m = 0; m < 5; m++) qp[m][(b >> m) & 1u] ^= (y >> b) & 1u;
    // Four (v = 1, v = 0) pairs, bit 7 first, complemented.
    auto pack = [](std::initializer_list<const u32*> pairs) {
        u32 v = 0;
        for (const u32* p : pairs) v = (v << 2) | (p[1] << 1) | p[0];
        return (u8)~v;
    };
    return Bytes{pack({wp[4], wp[3], wp[2], wp[1]}), pack({qp[1], qp[0], wp[6], wp[5]}),
                 pack({wp[0], qp[4], qp[3], qp[2]})};
}

inline std::string Hex(const Bytes& b) {
    std::string s;
    char t[4];
    for (u8 x : b) {
        std::snprintf(t, sizeof t, "%02X ", x);
        s += t;
    }
    return s;
}

// GF(2^m) from a field polynomial, with exp/log tables.
struct Field {
    int m;
    u32 poly;
    u32 n;  // 2^m - 1
    std::vector<u32> exp, log;
    Field(int m_, u32 poly_) : m(m_), poly(poly_), n((1u << m_) - 1), exp(2 * n + 2), log(n + 1) {
        u32 a = 1;
        for (u32 i = 0; i < n; i++) {
            exp[i] = a;
            log[a] = i;
            a <<= 1;
            if (a >> m) a ^= poly;
        }
        for (u32 i = n; i < exp.size(); i++) exp[i] = exp[i - n];
    }
    u32 Mul(u32 a, u32 b) const { return (a == 0 || b == 0) ? 0 : exp[log[a] + log[b]]; }
    u32 Alpha(u64 i) const { return exp[i % n]; }
};

// Polynomial over GF(2^m), coefficient of x^0 first.
using Poly = std::vector<u32>;

inline Poly PolyMul(const Field& f, const Poly& a, const Poly& b) {
    Poly p(a.size() + b.size() - 1, 0);
    for (size_t i = 0; i < a.size(); i++)
        for (size_t j = 0; j < b.size(); j++) p[i + j] ^= f.Mul(a[i], b[j]);
    return p;
}

// Product of the distinct minimal polynomials of alpha^1 .. alpha^(2t):
// the BCH generator. Its coefficients must come out 0 or 1.
inline Poly BchGenerator(const Field& f, int t) {
    std::vector<bool> used(f.n, false);
    Poly g{1};
    for (u32 i = 1; i <= (u32)(2 * t); i++) {
        if (used[i]) continue;
        u32 c = i;
        do {
            used[c] = true;
            g = PolyMul(f, g, Poly{f.Alpha(c), 1});
            c = (2 * c) % f.n;
        } while (c != i);
    }
    return g;
}

// Value of a binary polynomial, given highest coefficient first, at x.
inline u32 EvalBitsMsbFirst(const Field& f, const std::vector<u8>& bits, u32 x) {
    u32 acc = 0;
    for (u8 b : bits) acc = f.Mul(acc, x) ^ b;
    return acc;
}

// Bits of bytes, most significant bit of byte 0 first.
inline std::vector<u8> MsbBits(const u8* d, size_t n, size_t nbits) {
    std::vector<u8> bits;
    for (size_t i = 0; i < nbits; i++) bits.push_back((d[i / 8] >> (7 - i % 8)) & 1);
    (void)n;
    return bits;
}

// Remainder of a binary polynomial (highest coefficient first) modulo the
// binary polynomial g (x^0 first, leading 1), as coefficients x^0 first.
inline std::vector<u8> Gf2Mod(std::vector<u8> msbFirst, const Poly& g) {
    const size_t d = g.size() - 1;
    std::vector<u8> r(d, 0);  // r[i] = coefficient of x^i
    for (u8 b : msbFirst) {
        const u8 top = r[d - 1];
        for (size_t i = d - 1; i > 0; i--) r[i] = r[i - 1];
        r[0] = b;
        if (top)
            for (size_t i = 0; i < d; i++) r[i] ^= (u8)g[i];
    }
    return r;
}

}  // namespace oracle
