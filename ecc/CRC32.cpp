// CRC-32 most significant bit first, register loaded with the first bytes.
#include "ecc/CRC32.h"

namespace {
struct Crc32Table {
    u32 t[256];
};

constexpr Crc32Table MakeCrc32Table() {
    Crc32Table c{};
    for (u32 i = 0; i < 256; ++i) {
        u32 v = i << 24;
        for (int k = 0; k < 8; ++k) v = (v & 0x80000000u) ? (v << 1) ^ 0x04C11DB7u : v << 1;
        c.t[i] = v;
    }
    return c;
}

constexpr Crc32Table kCrc32 = MakeCrc32Table();
}  // namespace

const u32 (&crc32_msb_table)[256] = kCrc32.t;

u32 Crc32MsbLoaded(const u8* buffer, u32 length) {
    u32 reg = 0;
    const u32 head = length < 4 ? length : 4;
    for (u32 i = 0; i < head; ++i) reg = reg << 8 | buffer[i];
    reg = ~reg;
    for (u32 i = head; i < length; ++i) {
        const u32 t = reg >> 24;
        reg = (reg << 8 | buffer[i]) ^ kCrc32.t[t];
    }
    return ~reg;
}
