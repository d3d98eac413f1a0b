#include "bbm/BadBlockList.h"

namespace BadBlockList {

u32 CountInRange(const Record* list, u32 count, u64 lo, u64 hi) {
    if (!list) return 0;
    u32 n = 0;
    for (u32 i = 0; i < count; ++i) {
        const u64 b = list[i].dwBadBlk;
        if (lo <= b && b <= hi) ++n;
    }
    return n;
}

int IndexOf(const Record* list, u32 count, u32 block) {
    if (!list) return -1;
    for (u32 i = 0; i < count; ++i)
        if (list[i].dwBadBlk == block) return (int)i;
    return -1;
}

u64 SkipTarget(const Record* list, u32 count, u32 logical, u32 start) {
    // Each round moves past the bad blocks met since the last one.
    u64 phys = logical;
    u64 lo = start;
    for (;;) {
        const u32 n = CountInRange(list, count, lo, phys);
        if (n == 0) return phys;
        lo = phys + 1;
        phys += n;
    }
}

s64 SkipDownTarget(const Record* list, u32 count, u64 top, u32 k) {
    if (k == 0 || top < k) return -1;
    // x = top - k - (records in x .. top - 1); the count only grows as x
    // falls, so the walk settles within count + 1 rounds.
    s64 x = (s64)(top - k);
    for (u32 round = 0; round <= count + 1 && x >= 0; ++round) {
        const s64 next = (s64)(top - k) - CountInRange(list, count, (u64)x, top - 1);
        if (next == x) return x;
        x = next;
    }
    return -1;
}

}  // namespace BadBlockList
