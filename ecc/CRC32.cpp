// CRC-32 of the polynomial 0x04C11DB7: most significant bit first with the
// register loaded from the first bytes, and the reflected running update.
#include "ecc/CRC32.h"

namespace {
struct Crc32Table {
    u32 t[256];
};

// Eight steps of the polynomial per entry: from the top bit (i << 24) or,
// reflected, from the bottom bit (i, the polynomial given reflected).
constexpr Crc32Table MakeCrc32Table(bool reflected, u32 poly) {
    Crc32Table c{};
    for (u32 i = 0; i < 256; ++i) {
        u32 v = reflected ? i : i << 24;
        for (int k = 0; k < 8; ++k)
            if (reflected)
                v = (v & 1u) ? (v >> 1) ^ poly : v >> 1;
            else
                v = (v & 0x80000000u) ? (v << 1) ^ poly : v << 1;
        c.t[i] = v;
    }
    return c;
}

constexpr Crc32Table kCrc32 = MakeCrc32Table(false, 0x04C11DB7u);
constexpr Crc32Table kCrc32Reflected = MakeCrc32Table(true, 0xEDB88320u);
constexpr Crc32Table kCrc32Lsb84088000 = MakeCrc32Table(true, 0x84088000u);
static_assert(kCrc32Reflected.t[1] == 0x77073096u && kCrc32Reflected.t[3] == 0x990951BAu,
              "reflected CRC-32 table");
}  // namespace

const u32 (&crc32_msb_table)[256] = kCrc32.t;
const u32 (&crc32_table)[256] = kCrc32Reflected.t;
const u32 (&crc32_lsb_84088000_table)[256] = kCrc32Lsb84088000.t;

namespace {
u32 ReflectedUpdate(const Crc32Table& table, u32 crc, const u8* data, u32 length) {
    for (u32 i = 0; i < length; ++i) crc = table.t[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}
}  // namespace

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

u32 crc32(u32 crc, const u8* data, s32 length) {
    if (length <= 0 || !data) return crc;
    return ReflectedUpdate(kCrc32Reflected, crc, data, (u32)length);
}

u32 Crc32LsbUpdate(u32 reg, const u8* data, u32 length) {
    if (!data) return reg;
    return ReflectedUpdate(kCrc32Lsb84088000, reg, data, length);
}
