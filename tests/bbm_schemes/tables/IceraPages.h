// Reader of the header and bitmap pages of the header-copy scheme, written
// from their description: pages in the 8-bit layout (a 16-bit part's pairs
// exchanged back), the header checksum of bytes 4-59, the fields, the
// bitmap bits and the 14-bit code of each 528-byte fragment.
#pragma once

#include <set>
#include <vector>

#include "nand_types.h"
#include "tests/ecc/EccOracle.h"
#include "tests/support/ByteOrder.h"

namespace tables_test {

// Over bytes 4-59 of the header page p.
inline u32 IceraChecksum(const u8* p) {
    u64 sum = 0;
    for (int g = 1; g <= 14; ++g) sum += (u64)p[4 * g + 1] * 65536 + (u64)p[4 * g] * 256 + p[4 * g + 2];
    while (sum > 0xFFFF) sum = (sum & 0xFFFF) | (sum >> 16);
    return ~(u32)sum;
}

inline u16 IceraFragmentCode(const u8* f) {
    u32 index = 0, c = 0;
    for (u32 i = 0; i < 528; ++i) {
        int ones = 0;
        for (int k = 0; k < 8; ++k) ones += (f[i] >> k) & 1;
        if (ones % 2) index ^= i;
        c ^= f[i];
    }
    auto b = [&](int k) { return (int)((c >> k) & 1); };
    const int p0 = b(0) ^ b(1) ^ b(5) ^ b(6) ^ b(7), p1 = b(1) ^ b(3) ^ b(4) ^ b(7);
    const int p2 = b(0) ^ b(1) ^ b(2) ^ b(4) ^ b(6), p3 = b(0) ^ b(2) ^ b(3) ^ b(5);
    return (u16)(index << 4 | p0 | p1 << 1 | p2 << 2 | p3 << 3);
}

inline std::vector<u8> Icera8BitLayout(std::vector<u8> raw, bool x16) {
    if (x16)
        SwapBytePairs(raw);
    return raw;
}

// Every fragment's code, in order: fragment f computed with its own two code
// bytes at 0 and the earlier ones in place.
inline bool IceraCodesOk(std::vector<u8> pg, u32 main) {
    for (u32 f = 0; f < pg.size() / 528; ++f) {
        const size_t at = main + 16 * f + 8;
        const u16 stored = (u16)(pg[at] | pg[at + 1] << 8);
        pg[at] = pg[at + 1] = 0;
        if (IceraFragmentCode(&pg[528 * f]) != stored) return false;
        pg[at] = (u8)stored;
        pg[at + 1] = (u8)(stored >> 8);
    }
    return true;
}

inline u32 IceraLe32(const std::vector<u8>& p, size_t o) {
    return (u32)p[o] | (u32)p[o + 1] << 8 | (u32)p[o + 2] << 16 | (u32)p[o + 3] << 24;
}

struct IceraHeader {
    bool checksumOk = false;
    u32 devBlocks = 0, copy = 0;
    std::vector<u32> boot;
    u32 bootEnd = 0;  // bytes 56-59
};
inline IceraHeader DecodeIceraHeader(const std::vector<u8>& pg) {
    IceraHeader h;
    h.checksumOk = IceraLe32(pg, 0) == IceraChecksum(pg.data());
    h.devBlocks = IceraLe32(pg, 16);
    h.copy = IceraLe32(pg, 20);
    for (int k = 0; k < 4; ++k) h.boot.push_back(IceraLe32(pg, 24 + 4 * k));
    h.bootEnd = IceraLe32(pg, 56);
    return h;
}

// The 52-bit parity of n bytes as polynomial division: the data bits, least
// significant bit of each byte first, highest degree first, times x^52,
// modulo g(x) = x^52 + sum of C_k x^(51 - k) over the bits k of the feedback
// C = 0x974798D860000; parity bit k is the remainder's coefficient of
// x^(51 - k).
inline u64 IceraParity4(const u8* d, size_t n) {
    const u64 C = 0x974798D860000ull;
    oracle::Poly g(53, 0);
    g[52] = 1;
    for (int k = 0; k < 52; ++k) g[51 - k] = (int)((C >> k) & 1);
    std::vector<u8> bits;
    for (size_t i = 0; i < n; ++i)
        for (int b = 0; b < 8; ++b) bits.push_back((d[i] >> b) & 1);
    for (int k = 0; k < 52; ++k) bits.push_back(0);
    const std::vector<u8> r = oracle::Gf2Mod(bits, g);
    u64 v = 0;
    for (int k = 0; k < 52; ++k) v |= (u64)r[51 - k] << k;
    return v;
}

// Every chunk's 8 parity bytes (low word, then the high 20 bits, each
// little-endian, at main + 16 i + 8), chunk i over bytes 528 i onward, 528
// bytes, the last 520, in the page as it stands.
inline bool IceraParity4Ok(const std::vector<u8>& pg, u32 main) {
    const size_t chunks = pg.size() / 528;
    for (size_t i = 0; i < chunks; ++i) {
        const u64 want = IceraParity4(&pg[528 * i], i + 1 == chunks ? 520 : 528);
        const size_t at = main + 16 * i + 8;
        if (IceraLe32(pg, at) != (u32)want || IceraLe32(pg, at + 4) != (u32)(want >> 32)) return false;
    }
    return true;
}

// Bad blocks of a bitmap page; false in *rest when another main byte is not
// 0x00 or a spare byte other than the codes is not 0xFF.
// code_bytes: the bytes of each fragment's code (2, or 8 for the 52-bit
// parity).
inline std::set<u32> DecodeIceraBitmap(const std::vector<u8>& pg, u32 main, u32 blocks, bool* rest,
                                       u32 code_bytes = 2) {
    std::set<u32> bad;
    *rest = true;
    for (u32 b = 0; b < blocks; ++b)
        if ((pg[b / 8] >> (b % 8)) & 1) bad.insert(b);
    for (u32 i = (blocks + 7) / 8; i < main; ++i)
        if (pg[i] != 0) *rest = false;
    for (u32 i = main; i < pg.size(); ++i) {
        const u32 o = i - main;
        const bool code = o >= 8 && (o - 8) % 16 < code_bytes && (o - 8) / 16 < pg.size() / 528;
        if (!code && pg[i] != 0xFF) *rest = false;
    }
    return bad;
}

}  // namespace tables_test
