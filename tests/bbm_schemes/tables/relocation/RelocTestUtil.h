// Helpers of the relocation-table, replacement-map and table-page tests:
// small readers of each page format as the target reads it, written from
// the formats' definitions (not from the schemes' code); the mixed-style
// table's parity comes from the independent RS10 long division of the code's
// own tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "ecc/BCH.h"
#include "ecc/Hamming.h"
#include "host_link/LM_Phapi.h"
#include "platform/ose.h"
#include "sim/SimHost.h"
#include "tests/ecc/Rs10Reference.h"
#include "tests/support/ByteOrder.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/LmTestEnv.h"
#include "tests/support/SchemeFixture.h"

namespace reloc_test {

typedef std::vector<u8> Bytes;

inline size_t FailuresOf(const SimHost& h, u8 mask) {
    return (size_t)std::count_if(h.failures.begin(), h.failures.end(),
                                 [&](const SimHost::Failure& f) { return f.dutMask == mask; });
}

// ---- NR relocation table (last page of block 0) ----
struct NrTable {
    bool signature = false;  // 'N' 'R'
    u32 count = 0;
    std::vector<std::pair<u32, u32>> entries;  // {bad, replacement}
    bool padErased = false;  // 0xFF from the last entry to 4 + 4 x reserved
};

// The target reads 16-bit little-endian values from the device's words: on
// an x16 part the buffer holds each word high byte first.
inline NrTable DecodeNr(const Bytes& raw, bool x16, u32 reserved) {
    const Bytes pg = x16 ? BytePairsSwapped(raw) : raw;
    auto le = [&](size_t o) { return (u32)(pg[o] | (pg[o + 1] << 8)); };
    NrTable t;
    t.signature = pg[0] == 'N' && pg[1] == 'R';
    t.count = le(2);
    for (u32 j = 0; j < t.count && 4 + 4 * j + 3 < pg.size(); ++j)
        t.entries.push_back({le(4 + 4 * j), le(6 + 4 * j)});
    t.padErased = true;
    for (size_t i = 4 + 4 * (size_t)t.count; i < 4 + 4 * (size_t)reserved; ++i)
        if (pg[i] != 0xFF) t.padErased = false;
    return t;
}

// ---- spare area of the NR table page ----
enum NrSpare {
    NR_SPARE_6BYTE,      // six-byte code per sector at 40 + 6j
    NR_SPARE_ON_CHIP,    // bytes 8-15 of every sector's 16 erased
    NR_SPARE_BOOTROM,    // boot-ROM code at 32-61, last code byte first; x16 over the word-swapped page
    NR_SPARE_BOOTROM_RAW,  // the same, x16 over the page as it stands
};

// The spare bytes the NR page `page` (main + spare, 2048-byte main area)
// should carry over the image page's own spare bytes `img`.
inline Bytes ExpectedNrSpare(NrSpare kind, const Bytes& page, const Bytes& img, bool x16) {
    const size_t main = 2048;
    Bytes sp(img.begin() + (long)main, img.end());
    switch (kind) {
        case NR_SPARE_6BYTE:
            for (u32 s = 0; s < 4; ++s) {
                u8 e[6];
                ECC_Monahans_6BYTE(page.data() + 512 * s, e, x16 ? 2 : 1);
                for (u32 i = 0; i < 6; ++i) sp[40 + 6 * s + i] = e[x16 ? (i ^ 1) : i];
            }
            break;
        case NR_SPARE_ON_CHIP:
            for (u32 s = 0; s < 4; ++s)
                for (u32 i = 8; i < 16; ++i) sp[16 * s + i] = 0xFF;
            break;
        case NR_SPARE_BOOTROM:
        case NR_SPARE_BOOTROM_RAW: {
            Bytes covered(page.begin(), page.begin() + 2080);
            if (x16 && kind == NR_SPARE_BOOTROM) covered = BytePairsSwapped(covered);
            u8 c[30];
            CalBootRomEcc(covered.data(), c);
            for (u32 i = 0; i < 15; ++i) {
                // 8-bit: c29 first; x16: each word holds (c28, c29), (c26, c27), ...
                sp[32 + 2 * i] = x16 ? c[28 - 2 * i] : c[29 - 2 * i];
                sp[33 + 2 * i] = x16 ? c[29 - 2 * i] : c[28 - 2 * i];
            }
            break;
        }
    }
    return sp;
}

// ---- File System style map (block 0 page 0, from byte 8) ----
inline std::vector<std::pair<u32, u32>> DecodeFsMap(const Bytes& pg, bool msbFirst, bool* restErased) {
    std::vector<std::pair<u32, u32>> r;
    auto v = [&](size_t o) {
        return msbFirst ? (u32)((pg[o] << 8) | pg[o + 1]) : (u32)(pg[o] | (pg[o + 1] << 8));
    };
    size_t o = 8;
    for (; o + 3 < pg.size(); o += 4) {
        if (pg[o] == 0xFF && pg[o + 1] == 0xFF && pg[o + 2] == 0xFF && pg[o + 3] == 0xFF) break;
        r.push_back({v(o), v(o + 2)});
    }
    *restErased = std::all_of(pg.begin() + (long)o, pg.end(), [](u8 b) { return b == 0xFF; });
    return r;
}

// ---- Techsonic table page ----
struct TechsonicTable {
    std::string signature;
    u32 count = 0;  // entries + 1
    std::vector<u32> entries;
    bool layoutOk = false;  // 00 FF FF after the signature, zeros after the count, 0xFF after the entries
};

inline TechsonicTable DecodeTechsonic(const Bytes& pg, bool mode5) {
    TechsonicTable t;
    t.signature.assign(pg.begin(), pg.begin() + 13);
    const size_t countAt = 16, zerosAt = mode5 ? 18 : 17, first = mode5 ? 20 : 19;
    t.count = mode5 ? (u32)(pg[16] | (pg[17] << 8)) : pg[16];
    bool ok = pg[13] == 0x00 && pg[14] == 0xFF && pg[15] == 0xFF && pg[zerosAt] == 0 && pg[zerosAt + 1] == 0;
    (void)countAt;
    const u32 n = t.count ? t.count - 1 : 0;
    for (u32 k = 0; k < n; ++k) t.entries.push_back((u32)(pg[first + 2 * k] | (pg[first + 2 * k + 1] << 8)));
    for (size_t i = first + 2 * (size_t)n; i < pg.size(); ++i)
        if (pg[i] != 0xFF) ok = false;
    t.layoutOk = ok && t.count >= 1;
    return t;
}

// ---- two-bit table page of the mixed-style scheme ----
struct MixedTable {
    std::string signature;  // sector 0 spare bytes 2-5
    std::set<u32> bad;
    bool parityOk = false;   // every sector's spare bytes 6-15
    bool sector1Flag = false;  // spare byte 0 of sector 1 is 0x01 (when present)
};

inline MixedTable DecodeMixed(const Bytes& raw, bool x16, u32 page, u32 mainBytes, u32 devBlocks) {
    const Bytes pg = x16 ? BytePairsSwapped(raw) : raw;
    MixedTable t;
    t.signature.assign(pg.begin() + 514, pg.begin() + 518);
    t.parityOk = true;
    const u32 sectors = (u32)pg.size() / 528;
    for (u32 s = 0; s < sectors; ++s) {
        const u8* sec = pg.data() + 528 * s;
        const auto p = RefRs10(sec);
        if (!std::equal(p.begin(), p.end(), sec + 512 + 6)) t.parityOk = false;
        const u64 G = 2048ull * s + (u64)page * mainBytes * 4;
        for (u32 n = 0; n < 512; ++n)
            for (u32 k = 0; k < 4; ++k)
                if (((sec[n] >> (2 * k)) & 3) != 3 && G + 4 * n + k < devBlocks) t.bad.insert((u32)(G + 4 * n + k));
    }
    t.sector1Flag = sectors < 2 || pg[528 + 512] == 0x01;
    return t;
}

}  // namespace reloc_test
