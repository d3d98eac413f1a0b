// Independent model of partition placement for the partition-scheme tests,
// and helpers to check what each socket received against it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/HostErrorExpect.h"
#include "tests/support/HostLog.h"
#include "tests/support/LmTestEnv.h"
#include "tests/support/SchemeFixture.h"

namespace PartModel {

constexpr u32 kNone = 0xFFFFFFFFu;

struct Part {
    u32 start, end, len;  // blocks
};

// Logical-to-physical map of one DUT: logical block k of a partition goes
// to the (k - start)-th good block counted from the partition's start; every
// block outside the partitions, and a reserve block pushed past the device
// end, has none.
inline std::vector<u32> Map(u32 dev_blocks, const std::vector<Part>& parts,
                            const std::vector<u32>& bad) {
    std::vector<u32> m(dev_blocks, kNone);
    for (const Part& p : parts)
        for (u32 k = p.start; k <= p.end; ++k) {
            const u32 phys = RefSkip(bad, k, p.start);
            m[k] = phys < dev_blocks ? phys : kNone;
        }
    return m;
}

// The 48 "QMP Partition N" options: the given partitions first (a start of
// kNone leaves one unused), the others unused.
inline void SetQmp(SimHost& host, const std::vector<Part>& parts) {
    for (u32 n = 1; n <= 16; ++n) {
        const std::string base = "QMP Partition " + std::to_string(n) + " ";
        const bool used = n <= parts.size();
        host.SetOption(base + "Start", used ? parts[n - 1].start : kNone);
        host.SetOption(base + "End", used ? parts[n - 1].end : kNone);
        host.SetOption(base + "Length", used ? parts[n - 1].len : kNone);
    }
}

// Blocks the program pass covers: the partitions' data blocks.
inline std::set<u32> DataBlocks(const std::vector<Part>& parts) {
    std::set<u32> s;
    for (const Part& p : parts)
        for (u32 i = 0; i < p.len; ++i) s.insert(p.start + i);
    return s;
}

// Listed bad blocks of the DUT inside the partition.
inline u32 BadIn(const Part& p, const std::vector<u32>& bad) {
    return (u32)std::count_if(bad.begin(), bad.end(),
                              [&](u32 b) { return b >= p.start && b <= p.end; });
}

// Checks that the host's program list selects exactly `selected`.
inline void ExpectSelection(const SimHost& host, u32 dev_blocks, const std::set<u32>& selected) {
    for (u32 b = 0; b < dev_blocks; ++b)
        EXPECT_EQ(host.BlockEnabled(BLK_LIST_PROGRAM, b), selected.count(b) == 1) << "block " << b;
}

// Checks one socket's pages: every selected logical block b, page p landed
// at (map[b], p) with the image's page (later blocks overwrite earlier ones
// at the same place, as on the device); nothing else was written.
inline void ExpectPlacement(const SchemeFixture& fx, const SchemeFixture::Socket& got,
                            const std::vector<u32>& map, const std::set<u32>& selected,
                            const std::string& what) {
    const SchemeGeometry& g = fx.geometry();
    std::map<std::pair<u32, u32>, u32> want;
    for (u32 b : selected) {
        if (map[b] == kNone) continue;
        for (u32 p = 0; p < g.pages_per_block; ++p) want[{map[b], p}] = b;
    }
    ASSERT_EQ(got.pages.size(), want.size()) << what;
    const u32 pb = g.PageBytes();
    for (const auto& w : want) {
        auto it = got.pages.find(w.first);
        ASSERT_NE(it, got.pages.end()) << what << ": nothing at block " << w.first.first
                                       << " page " << w.first.second;
        EXPECT_EQ(it->second.logical_block, w.second) << what << " at " << w.first.first;
        const size_t at = ((size_t)w.second * g.pages_per_block + w.first.second) * pb;
        ASSERT_EQ(it->second.data.size(), (size_t)pb) << what;
        EXPECT_TRUE(std::equal(it->second.data.begin(), it->second.data.end(),
                               fx.image().begin() + (long)at))
            << what << ": wrong data at block " << w.first.first << " page " << w.first.second;
    }
}

// Checks every socket's pages for a plain skip from block 0: logical blocks
// 0 .. blocks - 1 each at its DUT's skip place (ExpectPlacement).
inline void ExpectSkipPlacement(const SchemeFixture& fx,
                                const std::array<SchemeFixture::Socket, MAX_SOCKET_NUM>& got,
                                const BadLists& bad, u32 blocks, const std::string& what = "") {
    std::set<u32> data;
    for (u32 k = 0; k < blocks; ++k) data.insert(k);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        std::vector<u32> model(fx.geometry().dev_blocks, kNone);
        for (u32 k : data) model[k] = RefSkip(bad[d], k);
        ExpectPlacement(fx, got[d], model, data, what + " DUT " + std::to_string(d + 1));
    }
}

// Codes of a special-mark array up to and including the end code (at most
// limit codes).
inline std::vector<u16> MarkCodes(const u16* a, size_t limit = 512) {
    std::vector<u16> v;
    for (size_t i = 0; a && i < limit; ++i) {
        v.push_back(a[i]);
        if (a[i] == 15) break;
    }
    return v;
}

// An array of n codes: zeros, the given codes set, 15 at the end.
inline std::vector<u16> Codes(size_t n, std::map<size_t, u16> set) {
    std::vector<u16> v(n, 0);
    for (auto& s : set) v[s.first] = s.second;
    v[n - 1] = 15;
    return v;
}

// DutFail records for READ, address 0, expected 1 by DUT mask.
inline std::vector<u8> ReadFailMasks(const SimHost& host) {
    std::vector<u8> v;
    for (const auto& f : host.failures)
        if (f.op == AlgorithmTypes::READ && f.address == 0 && f.expected == 1) v.push_back(f.dutMask);
    return v;
}

// Small geometry for the layout tests: few pages per block keeps the
// per-socket page records small.
inline SchemeGeometry X16Layout(u32 blocks = 64, u32 bad_max = 8) {
    return {"x16_layout", blocks, blocks, 4, bad_max, 1024, 32, 16};
}
inline SchemeGeometry Large8Layout(u32 blocks = 64, u32 bad_max = 8) {
    return {"x8_layout", blocks, blocks, 4, bad_max, 2048, 64, 8};
}

}  // namespace PartModel
