#include "bbm_schemes/common/HiffsMap.h"

#include <cstring>

namespace HiffsMap {

namespace {
const u8 kMagic[4] = {0x0E, 0xC7, 0xB3, 0x5D};
const u32 kZeroFrom = kFirstSlot + 4 * kSlots;  // 492
const u32 kSumAt = kMapBytes - 4;               // 508

void PutLe32(u8* p, u32 v) {
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
    p[2] = (u8)(v >> 16);
    p[3] = (u8)(v >> 24);
}
}  // namespace

u32 Checksum(const u8* map) {
    u32 sum = 0;
    for (u32 o = 0; o < kSumAt; o += 4)
        sum += (u32)map[o] | ((u32)map[o + 1] << 8) | ((u32)map[o + 2] << 16) | ((u32)map[o + 3] << 24);
    return sum;
}

void WritePage(u8* map, u32 sequence, u32 page, const u32* entries, u32 count) {
    std::memcpy(map, kMagic, sizeof kMagic);
    PutLe32(map + 4, sequence);
    PutLe32(map + 8, page);
    for (u32 k = 0; k < kSlots; ++k) PutLe32(map + kFirstSlot + 4 * k, k < count ? entries[k] : kNoBlock);
    std::memset(map + kZeroFrom, 0, kSumAt - kZeroFrom);
    PutLe32(map + kSumAt, Checksum(map));
}

}  // namespace HiffsMap
