#include "bbm_schemes/vendor_fs/MtkFsArea.h"

namespace MtkFsArea {

u32 AreaBadCount(const Area& a, const BadBlockList::Record* list, u32 count) {
    if (a.regions == 0) return 0;
    return BadBlockList::CountInRange(list, count, a.physical_start,
                                      (u64)a.physical_start + (u64)REGION_BLOCKS * a.regions - 1);
}

bool Place(const Area& a, const BadBlockList::Record* list, u32 count, u32* bad_in, u32* map) {
    const u32 regions = a.regions;
    const u32 pattern0 = a.logical_start + a.logical_blocks;
    auto base = [&](u32 r) { return (u64)a.physical_start + (u64)REGION_BLOCKS * r; };
    for (u32 r = 0; r < regions; ++r)
        bad_in[r] = BadBlockList::CountInRange(list, count, base(r), base(r) + REGION_BLOCKS - 1);
    // The first good block of a region is its pattern block.
    auto pattern = [&](u32 r) {
        const u64 v = BadBlockList::SkipTarget(list, count, (u32)base(r), (u32)base(r));
        if (v >= base(r) + REGION_BLOCKS) return false;
        map[pattern0 + r] = (u32)v;
        return true;
    };
    s64 c = -1;  // the current region; none before the first block
    u32 n = 0;
    for (u32 l = 0; l < a.logical_blocks; ++l) {
        const u32 v = a.table[l];
        // j: the regions whose cumulative capacity the value has reached.
        u32 j = 0;
        s64 cap = 0;
        for (u32 r = 0; r < regions; ++r) {
            cap += (s64)REGION_CAPACITY - bad_in[r];
            if (cap <= (s64)v) ++j;
        }
        if (j >= regions) return false;
        if ((s64)j > c) {
            n = 0;
            for (s64 m = c + 1; m < (s64)j; ++m)
                if (!pattern((u32)m)) return false;
        }
        c = j;
        if (n == 0 && !pattern(j)) return false;
        ++n;
        const u64 p = BadBlockList::SkipTarget(list, count, (u32)(base(j) + n), (u32)base(j));
        if (p >= base(j) + REGION_BLOCKS) return false;
        map[a.logical_start + l] = (u32)p;
    }
    for (s64 m = c + 1; m < (s64)regions; ++m)
        if (!pattern((u32)m)) return false;
    return true;
}

}  // namespace MtkFsArea
