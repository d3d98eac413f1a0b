// Test side of scheme 111: the seven bank-relative partitions as options, a
// small model of where each data block of a bank goes on one socket (the
// identity, the TOC's data in its good blocks, the good pairs of the third
// partition, the k-th listed bad block of the fourth and seventh replaced
// by block k after the VFS reserved area's own data, the context in the
// first good pair flag of the fifth) and of the VFL context it must carry,
// and a reader of the context and flag pages as they lie on the device,
// with their spare codes checked by polynomial division.
#pragma once

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/SimHost.h"
#include "tests/ecc/EccOracle.h"

namespace pocket_test {

using Bytes = std::vector<u8>;

struct Part {
    u32 start, end, len;
};

struct Layout {
    std::array<Part, 7> p;
    u32 option;  // "PocketMory 1 Option"
    u32 dev;     // device blocks
    u32 Banks() const { return ((option & 0x0F000000u) ? 2 : 1) * ((option & 0xF0000000u) ? 2 : 1); }
    u32 Plane() const { return (option & 0x000F0000u) ? 2 : 1; }
    u32 BankBlocks() const { return dev / Banks(); }
    u32 LogStart(u32 b) const { return b * (p[6].end + 1); }
    u32 PhyStart(u32 b) const { return b * BankBlocks(); }
};

inline std::string OptionName(u32 n, const char* field) {
    return "PocketMory " + std::to_string(n) + " " + field;
}

inline void SetOptions(SimHost& host, const Layout& l) {
    for (u32 j = 0; j < 7; ++j) {
        host.SetOption(OptionName(j + 1, "Start"), l.p[j].start);
        host.SetOption(OptionName(j + 1, "End"), l.p[j].end);
        host.SetOption(OptionName(j + 1, "Length"), l.p[j].len);
        host.SetOption(OptionName(j + 1, "Option"), j == 0 ? l.option : 0x5A5A5A5Au);
    }
}

// The VFL context record, field by field.
struct Context {
    u32 bank = 0;
    std::array<u16, 65> table{};
    u16 f134 = 0;
    u32 f136 = 0, status = 0;
    u16 count = 0, f146 = 0, f148 = 0, count2 = 0;
    std::array<u16, 800> list{};
    std::array<u8, 256> bitmap{};
    std::array<u8, 4> flags{};
    bool operator==(const Context& o) const {
        return bank == o.bank && table == o.table && f134 == o.f134 && f136 == o.f136 && status == o.status &&
               count == o.count && f146 == o.f146 && f148 == o.f148 && count2 == o.count2 && list == o.list &&
               bitmap == o.bitmap && flags == o.flags;
    }
};

inline u16 Le16(const Bytes& b, size_t at) { return (u16)(b[at] | (b[at + 1] << 8)); }
inline u32 Le32(const Bytes& b, size_t at) { return (u32)Le16(b, at) | ((u32)Le16(b, at + 2) << 16); }

// What the device must hold for one bank of one socket.
struct BankModel {
    std::map<u32, u32> map;  // logical block of the image -> physical, for the blocks with data
    u32 contextBlock = 0;    // physical block of the context page
    Context cxt;
};

// The model of bank b for a socket with these bad blocks (device numbers).
inline BankModel ModelBank(const Layout& l, u32 b, const std::set<u32>& bad) {
    const auto& p = l.p;
    const u32 phy = l.PhyStart(b), log = l.LogStart(b), a = l.Plane(), bank = l.BankBlocks();
    auto isBad = [&](u32 x) { return bad.count(phy + x) != 0; };
    BankModel m;
    Context& c = m.cxt;
    c.bank = b;
    for (u32 n = 0; n < 65; ++n) c.table[n] = n < 10 ? (u16)(p[6].start / a + n) : 0xFFFF;
    c.f136 = 0xFFFFFFFFu;
    c.bitmap.fill(0xFF);
    c.flags.fill(0xFF);
    // Reserve status, then the list of the bad blocks of k3 and k6 over it.
    for (u32 x = p[5].start; x < p[6].start; ++x) c.list[x - p[5].start] = isBad(x) ? 0xFFFF : 0;
    std::vector<u32> listed;
    for (u32 x = p[3].start; x < p[4].start; ++x)
        if (isBad(x)) listed.push_back(x);
    for (u32 x = p[6].start; x < bank; ++x)
        if (isBad(x)) listed.push_back(x);
    for (size_t n = 0; n < listed.size(); ++n) {
        c.list[n] = (u16)listed[n];
        c.bitmap[listed[n] / 64] &= (u8)~(1u << (7 - (listed[n] / 8) % 8));
    }
    u32 count = (u32)listed.size();
    for (u32 x = p[5].start; x < p[6].start; ++x) count += isBad(x);
    for (u32 x = p[4].start; x < p[5].start; x += a) {
        c.flags[(x - p[4].start) / 2] = isBad(x) ? 1 : 0;
        count += isBad(x);
    }
    c.count = (u16)count;
    c.count2 = (u16)(a == 2 ? (count + 1) / 2 : count);
    c.status = 3;
    m.contextBlock = phy + p[4].start;
    for (u32 k = 0; k < 4; ++k)
        if (c.flags[k] == 0) {
            c.status = (k + 3) % 4;
            m.contextBlock = phy + p[4].start + k;
            break;
        }

    // Data blocks: each partition's Length from its Start.
    for (u32 j = 0; j < 7; ++j)
        for (u32 x = p[j].start; x < p[j].start + p[j].len; ++x) m.map[log + x] = phy + x;
    m.map[log] = phy;
    // The TOC's data in its good blocks in order.
    u32 toc = p[1].start;
    for (u32 i = 0; i < p[1].len; ++i, ++toc) {
        while (isBad(toc)) ++toc;
        m.map[log + p[1].start + i] = phy + toc;
    }
    std::vector<u32> pairs;
    for (u32 x = p[2].start; pairs.size() < p[2].len; x += 2)
        if (!isBad(x) && !isBad(x + 1)) {
            pairs.push_back(x);
            pairs.push_back(x + 1);
        }
    for (u32 i = 0; i < p[2].len; ++i) m.map[log + p[2].start + i] = phy + pairs[i];
    for (u32 j : {3u, 6u})
        for (u32 x = p[j].start; x < p[j].start + p[j].len; ++x)
            for (size_t n = 0; n < listed.size(); ++n)
                if (listed[n] == x) m.map[log + x] = phy + p[5].start + p[5].len + (u32)n;
    m.map[log + p[4].start] = m.contextBlock;
    return m;
}

// Parity of the extended 4-bit code by long division: G(x) = (x + 1) m1 m3
// m5 m7 over x^13 + x^4 + x^3 + x + 1, 53 bits from byte 0 bit 7, then
// three zero bits.
inline Bytes Parity53(const u8* d, size_t n) {
    static const oracle::Field f(13, 0x201B);
    static const oracle::Poly g = oracle::PolyMul(f, oracle::BchGenerator(f, 4), oracle::Poly{1, 1});
    std::vector<u8> bits = oracle::MsbBits(d, n, 8 * n);
    bits.resize(bits.size() + 53, 0);
    const auto r = oracle::Gf2Mod(bits, g);
    Bytes out(7, 0);
    for (int k = 0; k < 53; ++k)
        if (r[52 - k]) out[k / 8] |= (u8)(0x80 >> (k % 8));
    return out;
}

// Empty when the spare area of a built page (main area of mainBytes, kind 0
// flag page, 1 context page) is as the target expects; else what differs.
inline std::string SpareProblem(const Bytes& page, u32 mainBytes, u32 kind) {
    const u8* s = page.data() + mainBytes;
    const size_t spare = page.size() - mainBytes;
    if (s[0] != 0xFF || s[1] != 0x00 || s[2] != 0xFF || s[3] != 0xFF) return "bytes 0..3";
    const u32 sectors = mainBytes / 512, first = mainBytes == 2048 ? 12 : 20;
    const u32 head = first + 8 * sectors;  // bytes of the work buffer copied
    for (u32 i = 4; i < 4 + first; ++i)
        if (s[i] != (i == 8 && kind == 1 ? 0x00 : 0xFF)) return "header byte " + std::to_string(i);
    for (u32 k = 0; k < sectors; ++k) {
        const u32 at = 4 + first + 8 * k;
        if (Bytes(s + at, s + at + 7) != Parity53(page.data() + 512 * k, 512)) return "sector " + std::to_string(k);
        if (s[at + 7] != 0) return "sector pad " + std::to_string(k);
    }
    Bytes w(512, 0xFF);
    std::copy(s + 4, s + 4 + head, w.begin());
    const u32 at = 4 + head;
    if (at + 16 > spare) return "spare too short";
    if (Bytes(s + at, s + at + 7) != Parity53(w.data(), 512) || s[at + 7] != 0) return "header parity";
    if (!std::equal(s + at, s + at + 8, s + at + 8)) return "header parity copy";
    for (size_t i = at + 16; i < spare; ++i)
        if (s[i] != 0xFF) return "tail byte " + std::to_string(i);
    return "";
}

// The context as a context page holds it; *tailZero tells whether the main
// bytes after the record are 0.
inline Context ReadContext(const Bytes& page, u32 mainBytes, bool* tailZero) {
    Context c;
    c.bank = Le32(page, 0);
    for (u32 n = 0; n < 65; ++n) c.table[n] = Le16(page, 4 + 2 * n);
    c.f134 = Le16(page, 134);
    c.f136 = Le32(page, 136);
    c.status = Le32(page, 140);
    c.count = Le16(page, 144);
    c.f146 = Le16(page, 146);
    c.f148 = Le16(page, 148);
    c.count2 = Le16(page, 150);
    for (u32 n = 0; n < 800; ++n) c.list[n] = Le16(page, 152 + 2 * n);
    for (u32 i = 0; i < 256; ++i) c.bitmap[i] = page[1752 + i];
    for (u32 i = 0; i < 4; ++i) c.flags[i] = page[2008 + i];
    *tailZero = true;
    for (u32 i = 2012; i < mainBytes; ++i) *tailZero = *tailZero && page[i] == 0;
    return c;
}

// The flags of a flag page; *restFf tells whether the other main bytes are
// 0xFF.
inline std::array<u8, 4> ReadFlags(const Bytes& page, u32 mainBytes, bool* restFf) {
    *restFf = true;
    for (u32 i = 4; i < mainBytes; ++i) *restFf = *restFf && page[i] == 0xFF;
    return {{page[0], page[1], page[2], page[3]}};
}

}  // namespace pocket_test
