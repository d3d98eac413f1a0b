// Independent placement models of the skip variants for their tests.
#pragma once

#include <vector>

#include "tests/support/SkipModel.h"

namespace SkipVariantModel {

// Zone skip: logical block L of zone z, the i-th block that the zone
// carries, is the i-th good block counted from the zone's first block.
// Scheme 21's zone 0 carries 1001 blocks, every other zone 1000.
inline u32 ZonePhys(u32 id, const std::vector<u32>& bad, u32 L) {
    u32 z, i;
    if (id == 21) {
        z = L <= 1000 ? 0 : (L - 1001) / 1000 + 1;
        i = z == 0 ? L : L - 1001 - 1000 * (z - 1);
    } else {
        z = L / 1000;
        i = L % 1000;
    }
    return RefSkip(bad, 1024 * z + i, 1024 * z);
}

}  // namespace SkipVariantModel
