// Lookups in one DUT's bad-block list, shared by the base and every scheme.
//
// Each lookup reads the first `count` records of the list (a null list has
// none) in any order. Block ranges are inclusive at both ends: lo .. hi
// names the blocks lo, lo + 1, ..., hi.
#pragma once

#include "bbm/BadBlockMgr.h"

namespace BadBlockList {

typedef BadBlockMgr::BadBlkTable Record;

// Records with lo <= bad block <= hi (lo .. hi, both ends included).
u32 CountInRange(const Record* list, u32 count, u64 lo, u64 hi);
// Index of the first record whose bad block is `block`; -1 when none.
int IndexOf(const Record* list, u32 count, u32 block);
inline bool Contains(const Record* list, u32 count, u32 block) {
    return IndexOf(list, count, block) >= 0;
}

// The skip walk: the (logical - start)-th block counted from start that holds
// no record, the first being the 0th; a logical block below start is itself.
// The result is 64-bit so that a list entry near the top of the range cannot
// wrap it back into the device: the caller compares it with the device end.
u64 SkipTarget(const Record* list, u32 count, u32 logical, u32 start);

// The walk the other way: the k-th block (k >= 1) counting downward from
// top - 1 that holds no record, so k = 1 is the highest good block below
// top. -1 when fewer than k such blocks lie below top (k = 0 included).
s64 SkipDownTarget(const Record* list, u32 count, u64 top, u32 k);

}  // namespace BadBlockList
