// The sockets of the sequential-allocation schemes' tests (141, 142) on a
// 256-block part, with where each socket's blocks must land and what its
// BMP map must say, worked out by hand from the layout's rules.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "nand_types.h"
#include "tests/bbm_schemes/vendor_fs/FlashFxBmpReader.h"

namespace seqcases {

const u32 kFree = 0xFFFFFFFFu, kBad = 0x7FFFFFFEu, kCopy = 0x7FFFFFFFu, kRepl = 0x80000000u;

struct SocketCase {
    std::vector<u32> bad;
    u32 bmpPhy;                  // copy 0
    std::map<u32, u32> entries;  // non-free map entries
    std::map<u32, u32> repl;     // bad block -> reserve block
};

// 142: a reserve of 6 (250 .. 255), BMP copies at logical 18 and 19 of a
// 24-block image. No bad block; the top block bad; the top good and the one
// below bad (the top block is then given up with it); user-area bad blocks
// whose replacements pass over a bad reserve block.
const SocketCase kMvEcc[4] = {
    {{}, 254, {{0, kCopy}, {1, kCopy}}, {}},
    {{3, 255}, 253, {{0, kBad}, {1, kCopy}, {2, kCopy}, {3, kRepl | 3}}, {{3, 252}}},
    {{5, 254}, 252, {{0, kBad}, {1, kBad}, {2, kCopy}, {3, kCopy}, {4, kRepl | 5}}, {{5, 251}}},
    {{2, 7, 9, 252},
     254,
     {{0, kCopy}, {1, kCopy}, {2, kRepl | 2}, {3, kBad}, {4, kRepl | 7}, {5, kRepl | 9}},
     {{2, 253}, {7, 251}, {9, 250}}},
};

// 141: a reserve of 8 (248 .. 255); image 1 in blocks 2 .. 7 (4 blocks and
// 2 of padding), image 2 in 8 .. 15 (6 and 2), the file system from 16; a
// 40-block image puts the BMP copies at logical 32 and 33.
const u32 kFs = 16, kTiBmpStart = 32;

// A relative entry: the block's distance from the file system's start with
// bit 31 making the count of one bits odd.
inline u32 Rel(u32 block) {
    const u32 v = block - kFs;
    return Ones(v) % 2 ? v : v | 0x80000000u;
}

// No bad block; bad blocks in each image range and in a padding; the top
// block bad and a file-system bad block; bad blocks inside and just below
// the reserve.
const SocketCase kTi[4] = {
    {{}, 254, {{0, kCopy}, {1, kCopy}}, {}},
    {{3, 9, 14}, 254, {{0, kCopy}, {1, kCopy}}, {}},
    {{19, 255}, 253, {{0, kBad}, {1, kCopy}, {2, kCopy}, {3, Rel(19)}}, {{19, 252}}},
    {{19, 25, 247, 253},
     254,
     {{0, kCopy}, {1, kCopy}, {2, kBad}, {3, Rel(19)}, {4, Rel(25)}, {5, Rel(247)}},
     {{19, 252}, {25, 251}, {247, 250}}},
};

// 141: where logical block l lands: in its region (before image 1, image 1,
// image 2), the (l - start)-th good block from the region's start; in the
// file system, itself or its replacement.
inline u32 TiDest(const std::vector<u32>& badList, const std::map<u32, u32>& repl, u32 l) {
    const std::set<u32> bad(badList.begin(), badList.end());
    const u32 regions[3][2] = {{0, 2}, {2, 4}, {8, 6}};
    for (const auto& r : regions)
        if (l >= r[0] && l < r[0] + r[1]) {
            u32 b = r[0];
            for (u32 left = l - r[0];; b++)
                if (!bad.count(b) && left-- == 0) return b;
        }
    const auto it = repl.find(l);
    return it == repl.end() ? l : it->second;
}
// 141: the paddings, which get no data.
inline bool TiPadding(u32 l) { return (l >= 6 && l < 8) || (l >= 14 && l < 16); }

// The map a socket's BMP pages must carry (entries of a main area).
inline std::vector<u32> Entries(const SocketCase& s, u32 mainBytes) {
    std::vector<u32> e((mainBytes - 32) / 4, kFree);
    for (auto& kv : s.entries) e[kv.first] = kv.second;
    return e;
}

}  // namespace seqcases
