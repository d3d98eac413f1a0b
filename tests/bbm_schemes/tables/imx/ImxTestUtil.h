// Helpers of the i.MX scheme tests: the boot structure planted in an image
// and read back from a page as the boot ROM reads it (little-endian words
// by data-stream offset, 512 data bytes per sector before its spare
// bytes), the placement models, and the BCH reference from the field.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "nand_types.h"
#include "tests/ecc/EccOracle.h"
#include "tests/support/SkipModel.h"

namespace imx_test {

typedef std::vector<u8> Bytes;

// Raw page offset of stream offset x (x below 1024).
inline u32 RawOffset(u32 x, u32 spare) { return x < 512 ? x : x + spare; }
inline u32 StreamWord(const u8* page, u32 x, u32 spare) {
    u32 v = 0;
    for (u32 i = 0; i < 4; ++i) v |= (u32)page[RawOffset(x + i, spare)] << (8 * i);
    return v;
}
inline void PutStreamWord(u8* page, u32 x, u32 spare, u32 v) {
    for (u32 i = 0; i < 4; ++i) page[RawOffset(x + i, spare)] = (u8)(v >> (8 * i));
}
inline u32 Le32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | (u32)p[3] << 24; }

struct Entry {
    u32 kind, block;
};
// Entry j at stream 96 + 48j: kind at + 4, block at + 8.
inline u32 EntryKindAt(u32 j) { return 96 + 48 * j + 4; }
inline u32 EntryBlockAt(u32 j) { return 96 + 48 * j + 8; }

// The structure in page 0 of image block `block`: the signature and the
// entries given (the others kind 255, block 0x5A5A0000 + j).
inline void PlantBoot(Bytes& img, u32 pageBytes, u32 ppb, u32 block, u32 spare,
                      const std::vector<Entry>& entries) {
    u8* page = &img[(size_t)block * ppb * pageBytes];
    PutStreamWord(page, 0, spare, 0x400DB1B1u);
    for (u32 j = 0; j < 16; ++j) {
        const Entry e = j < entries.size() ? entries[j] : Entry{255, 0x5A5A0000u + j};
        PutStreamWord(page, EntryKindAt(j), spare, e.kind);
        PutStreamWord(page, EntryBlockAt(j), spare, e.block);
    }
}

// The k-th good block counted down from the device end (k = 1: the highest).
inline u32 RefTopDown(const std::vector<u32>& bad, u32 dev, u32 k) {
    const std::set<u32> s(bad.begin(), bad.end());
    for (u32 b = dev; b-- > 0;)
        if (!s.count(b) && --k == 0) return b;
    return 0xFFFFFFFFu;
}

// The skip schemes' placement: logical blocks below dev - bad_max by the
// skip walk, the last end_blocks counted down from the device end, the
// blocks between nowhere (0xFFFFFFFF).
inline u32 RefSkipAndEnd(const std::vector<u32>& bad, u32 dev, u32 bad_max, u32 end_blocks, u32 L) {
    if (L >= dev - end_blocks) return RefTopDown(bad, dev, dev - L);
    if (L < dev - bad_max) return RefSkip(bad, L);
    return 0xFFFFFFFFu;
}

// ---- the BCH reference: the generator from the field, the message as the
// controller feeds it, long division ----

inline const oracle::Field& F13() {  // x^13 + x^4 + x^3 + x + 1
    static oracle::Field f(13, 0x201B);
    return f;
}
// The generator of t as character k = coefficient of x^k.
inline std::string GeneratorText(int t) {
    const oracle::Poly g = oracle::BchGenerator(F13(), t);
    std::string s;
    for (u32 c : g) s += c ? '1' : '0';
    return s;
}
// Remainder coefficients (x^0 first) of the message bits (first bit the
// highest coefficient) times x^deg.
inline std::vector<u8> Remainder(const std::vector<u8>& bits, int t) {
    const oracle::Poly g = oracle::BchGenerator(F13(), t);
    std::vector<u8> m = bits;
    m.resize(bits.size() + g.size() - 1, 0);
    return oracle::Gf2Mod(m, g);
}
// The controller's order for the boot and table sectors: pairs odd byte
// first, bit 7 first, inverted.
inline std::vector<u8> PairSwappedInvertedBits(const u8* d, u32 n) {
    std::vector<u8> bits;
    for (u32 i = 0; i < n; i += 2)
        for (u32 b : {i + 1, i})
            for (int k = 7; k >= 0; --k) bits.push_back((u8)(((d[b] >> k) & 1) ^ 1));
    return bits;
}
// The controller's parity: P = lead bits then the remainder inverted,
// 32-bit words from the top, each as bits 16-23, 24-31, 0-7, 8-15.
inline Bytes ControllerParity(const std::vector<u8>& rem, const std::string& lead, u32 keep) {
    std::vector<u8> P;
    for (char c : lead) P.push_back(c == '1');
    for (u8 r : rem) P.push_back(r ^ 1);
    const u32 words = (u32)P.size() / 32;
    auto bitsOf = [&](u32 w, u32 lo) {
        u32 v = 0;
        for (u32 i = 0; i < 8; ++i) v |= (u32)P[32 * w + lo + i] << i;
        return (u8)v;
    };
    Bytes out;
    for (u32 w = words; w-- > 0;)
        for (u32 lo : {16u, 24u, 0u, 8u}) out.push_back(bitsOf(w, lo));
    out.resize(keep);
    return out;
}

}  // namespace imx_test

namespace imx_test {

// A two-bit table page as the boot ROM reads it: entries of blocks 0 ..
// 2047 in bytes 0-511 (00 bad), the signature at 512, the 8 parity bytes at
// 520 checked against the reference, every other byte 0xFF.
struct TwoBitPage {
    std::set<u32> bad;
    std::string signature;
    bool tail_ok = false;   // 0x01, FF FF FF after the signature
    bool parity_ok = false;
    bool rest_erased = false;
    Bytes parity;
};
inline TwoBitPage ReadTwoBitPage(const Bytes& pg) {
    TwoBitPage t;
    for (u32 b = 0; b < 2048; ++b)
        if (((pg[b / 4] >> (2 * (b % 4))) & 3) == 0) t.bad.insert(b);
    t.signature.assign(pg.begin() + 512, pg.begin() + 516);
    t.tail_ok = pg[516] == 1 && pg[517] == 0xFF && pg[518] == 0xFF && pg[519] == 0xFF;
    t.parity.assign(pg.begin() + 520, pg.begin() + 528);
    t.parity_ok = t.parity == ControllerParity(Remainder(PairSwappedInvertedBits(pg.data(), 520), 4),
                                               "111111111111", 8);
    t.rest_erased = true;
    for (size_t i = 528; i < pg.size(); ++i) t.rest_erased = t.rest_erased && pg[i] == 0xFF;
    for (u32 i = 0; i < 512; ++i) {
        // Entries are 00 or 11 only.
        for (u32 k = 0; k < 4; ++k) {
            const u32 e = (pg[i] >> (2 * k)) & 3;
            if (e != 0 && e != 3) t.rest_erased = false;
        }
    }
    return t;
}

}  // namespace imx_test

namespace imx_test {

// The pair placement of the two-partition table scheme: in each area the
// i-th pair of logical blocks on the i-th pair of physical blocks (from the
// area's start) without a bad block; the free area after partition 1
// continues with the good pairs after those of partition 1, as long as a
// pair starts on the device.
struct PairModel {
    std::vector<u32> map;
    u32 free_pairs = 0;
    u32 bad_pair_blocks = 0;
};
inline PairModel RefPairs(const std::vector<u32>& badList, u32 dev, u32 T, u32 F) {
    const std::set<u32> bad(badList.begin(), badList.end());
    PairModel m;
    m.map.assign(dev, 0xFFFFFFFFu);
    auto goodPair = [&](u64 c) { return !bad.count((u32)c) && !bad.count((u32)c + 1); };
    u64 c = 0;
    for (u32 k = 0; k < T; k += 2) {
        while (!goodPair(c)) c += 2;
        m.map[k] = (u32)c;
        m.map[k + 1] = (u32)c + 1;
        c += 2;
    }
    c = T;
    u32 k = T;
    for (; k < dev - F; k += 2) {
        while (!goodPair(c)) c += 2;
        m.map[k] = (u32)c;
        if (k + 1 < dev) m.map[k + 1] = (u32)c + 1;
        c += 2;
    }
    for (; k < dev; k += 2) {
        while (c < dev && !goodPair(c)) c += 2;
        m.map[k] = (u32)c;
        m.map[k + 1] = (u32)c + 1;
        if (c >= dev) break;
        ++m.free_pairs;
        c += 2;
    }
    std::set<u32> pairs;
    for (u32 b : bad)
        if (b >= T) pairs.insert(b / 2);
    m.bad_pair_blocks = 2 * (u32)pairs.size();
    return m;
}

// The 13-byte code of a 512-byte sector and its spare bytes 0-2 by long
// division: bytes 1, 0, 3, 2, ..., 511, 510, then 514, 513, 512, each from
// bit 0 up; x^j of the remainder in byte j / 8, bit j % 8.
inline Bytes RefCode13(const u8* sector, const u8* spare3) {
    std::vector<u8> bits;
    auto add = [&](u8 v) {
        for (int k = 0; k < 8; ++k) bits.push_back((v >> k) & 1);
    };
    for (u32 i = 0; i < 512; i += 2) {
        add(sector[i + 1]);
        add(sector[i]);
    }
    for (int i = 2; i >= 0; --i) add(spare3[i]);
    const std::vector<u8> r = Remainder(bits, 8);
    Bytes out(13, 0);
    for (u32 j = 0; j < 104; ++j)
        if (r[j]) out[j / 8] |= (u8)(1u << (j % 8));
    return out;
}

}  // namespace imx_test

#include "bbm_schemes/tables/BBMgr_Skip_MX51.h"

namespace imx_test {

// The 14-byte code of the 4 KB-page boot and bad-block sectors.
inline Bytes Parity14(const u8* sector) {
    Bytes p(14);
    BBMgr_Skip_MX51::ECC_Skip_MX51_14BYTE(sector, p.data());
    return p;
}
// The "BBDT" page a DUT with these bad blocks must receive: the count and
// the list after the signature, then the parity of bytes 0-523; the
// image's page for a DUT without bad blocks.
inline Bytes ExpectedBbdtPage(Bytes page, const std::vector<u32>& bad) {
    if (bad.empty()) return page;
    auto put = [&](u32 at, u32 v) {
        for (u32 i = 0; i < 4; ++i) page[at + i] = (u8)(v >> (8 * i));
    };
    put(4, (u32)bad.size());
    for (u32 i = 0; i < bad.size(); ++i) put(8 + 4 * i, bad[i]);
    const Bytes par = Parity14(page.data());
    std::copy(par.begin(), par.end(), page.begin() + 524);
    return page;
}

}  // namespace imx_test
