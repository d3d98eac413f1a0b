// Where the dBBM schemes must put things on one socket, worked out from the
// layout's rules in another form than the schemes': the two highest good
// blocks are the header blocks, the good blocks below them down to the
// area's lowest block are handed out in order to the bad blocks at or below
// the top R's lowest block, in ascending order; a bad block higher up names
// itself.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "nand_types.h"

struct DbbmPlace {
    bool ok = false;
    std::string why;         // the failure text when not ok
    u32 upper = 0, lower = 0;
    std::map<u32, u32> repl;  // bad block -> block holding its data
    std::vector<u32> entries;  // R + 2 entries
};

inline DbbmPlace PlaceDbbm(u32 devBlocks, u32 reserve, std::vector<u32> bad, int dut) {
    DbbmPlace p;
    std::sort(bad.begin(), bad.end());
    const std::set<u32> isBad(bad.begin(), bad.end());
    const u32 reserveStart = devBlocks - reserve, lowest = devBlocks - reserve - 2;
    std::vector<u32> good;  // good blocks from the top down to `lowest`
    for (u32 b = devBlocks; b-- > lowest;)
        if (!isBad.count(b)) good.push_back(b);
    if (good.empty() || good[0] <= reserveStart) {
        p.why = "FAILED to found m_HeaderPhyBlockNext at dut" + std::to_string(dut);
        return p;
    }
    if (good.size() < 2 || good[1] < reserveStart) {
        p.why = "FAILED to found m_HeaderPhyBlock at dut" + std::to_string(dut);
        return p;
    }
    p.upper = good[0];
    p.lower = good[1];
    size_t next = 2;
    for (u32 b : bad) {
        if (b > reserveStart) {
            p.repl[b] = b;
            continue;
        }
        if (next == good.size()) {
            p.why = "Reserved block array too small, need:" + std::to_string(bad.size()) + " blocks on DUT" +
                    std::to_string(dut + 1) + " \n";
            p.repl.clear();
            return p;
        }
        p.repl[b] = good[next++];
    }
    p.entries.assign(reserve + 2, 0xFFFFFFFFu);
    for (auto& r : p.repl) p.entries[devBlocks - 1 - r.second] = r.first;
    p.entries[devBlocks - 1 - p.upper] = 0x10000000u | p.upper;
    p.entries[devBlocks - 1 - p.lower] = 0x10000000u | p.lower;
    p.ok = true;
    return p;
}
