// Reader of the five table blocks of the replacement-area scheme, written
// from their description: the marker in the last four bytes of page 0, the
// spare byte 1, the two-bit table (four blocks per byte on an 8-bit part,
// eight per bus word on a 16-bit part), the 16-bit replacement entries and
// the 3-byte line/column code per 512-byte sector from spare byte 40,
// computed bit by bit.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "nand_types.h"
#include "tests/ecc/EccOracle.h"
#include "tests/support/ByteOrder.h"

namespace tables_test {

// One table page as the target reads it.
struct MotorolaPage {
    std::string marker;  // page 0
    u8 spare1 = 0xFF;
    bool codesOk = false;
};

// Code of one sector: E7..E0, O7..O0, O11..O8 E11..E8; on a 16-bit part E3
// and O3 change places.
inline std::vector<u8> MotorolaSectorCode(const u8* sector, bool x16) {
    const oracle::Parities p = oracle::BitParities(sector, 512, 12);
    u32 e = p.e, o = p.o;
    u8 b0 = (u8)e, b1 = (u8)o;
    if (x16) {
        b0 = (u8)((b0 & ~8u) | (o & 8u));
        b1 = (u8)((b1 & ~8u) | (e & 8u));
    }
    return {b0, b1, (u8)(((o >> 8) & 0xF) << 4 | ((e >> 8) & 0xF))};
}

inline MotorolaPage DecodeMotorolaPage(const std::vector<u8>& raw, u32 main, bool x16) {
    MotorolaPage r;
    r.marker.assign(raw.end() - 4, raw.end());
    r.spare1 = raw[main + 1];
    std::vector<u8> want;
    for (u32 s = 0; s < main / 512; ++s) {
        const std::vector<u8> c = MotorolaSectorCode(&raw[512 * s], x16);
        want.insert(want.end(), c.begin(), c.end());
    }
    if (x16)  // each pair of sectors' six bytes with their pairs exchanged
        SwapBytePairs(want);
    r.codesOk = std::equal(want.begin(), want.end(), raw.begin() + main + 40);
    return r;
}

// Blocks whose two bits read 00 in the table's pages.
inline std::set<u32> MotorolaBbtBad(const std::vector<std::vector<u8>>& pages, u32 main, bool x16, u32 blocks) {
    std::set<u32> bad;
    for (u32 b = 0; b < blocks; ++b) {
        const std::vector<u8>& pg = pages.at(b / (4 * main));
        u32 bits;
        if (x16) {
            const u32 w = (b / 8) % (main / 2);
            bits = ((u32)(pg[2 * w] << 8 | pg[2 * w + 1]) >> (2 * (b % 8))) & 3;
        } else {
            bits = (pg[(b / 4) % main] >> (2 * (b % 4))) & 3;
        }
        if (bits == 0) bad.insert(b);
        else if (bits != 3) bad.insert(0xFFFFFFFFu);  // neither good nor bad
    }
    return bad;
}

// Replacement entries other than 0xFFFF: block -> index in the area.
inline std::map<u32, u32> MotorolaBbmEntries(const std::vector<std::vector<u8>>& pages, u32 main, bool x16,
                                             u32 blocks) {
    std::map<u32, u32> m;
    for (u32 b = 0; b < blocks; ++b) {
        const std::vector<u8>& pg = pages.at(2 * b / main);
        const u32 o = 2 * b % main;
        const u32 v = x16 ? (u32)(pg[o] << 8 | pg[o + 1]) : (u32)(pg[o] | pg[o + 1] << 8);
        if (v != 0xFFFF) m[b] = v;
    }
    return m;
}

// Independent model: the j-th listed block (ascending) below the area takes
// the (j + 1)-th good block from D - M - 5 up; the table blocks B - 5 .. B - 1
// lie on the highest, 2nd, ... 5th highest good block.
struct MotorolaModel {
    std::map<u32, u32> replacement;
    std::vector<u32> tableBlocks;  // for logical B - 5 .. B - 1
};
inline MotorolaModel MotorolaPlace(std::vector<u32> bad, u32 D, u32 M) {
    std::sort(bad.begin(), bad.end());
    std::set<u32> badSet(bad.begin(), bad.end());
    MotorolaModel m;
    std::vector<u32> good;
    for (u32 c = D - M - 5; c < D; ++c)
        if (!badSet.count(c)) good.push_back(c);
    for (size_t j = 0; j < bad.size(); ++j)
        if (bad[j] + 6 <= D - M) m.replacement[bad[j]] = good.at(j);
    for (u32 b = D; b-- > 0 && m.tableBlocks.size() < 5;)
        if (!badSet.count(b)) m.tableBlocks.push_back(b);
    return m;
}

}  // namespace tables_test
