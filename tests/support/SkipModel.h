// Independent model of the skip translation for tests.
#pragma once

#include <set>
#include <vector>

#include "nand_types.h"

// The (logical - start)-th good block from start over one DUT's bad list;
// a logical block below start is itself.
inline u32 RefSkip(const std::vector<u32>& bad, u32 logical, u32 start = 0) {
    if (logical < start) return logical;
    const std::set<u32> badSet(bad.begin(), bad.end());
    u32 good = 0;
    for (u64 p = start;; ++p) {
        if (badSet.count((u32)p)) continue;
        if (good == logical - start) return (u32)p;
        ++good;
    }
}
