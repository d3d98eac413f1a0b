#include "bbm_schemes/vendor_fs/MtkSpare.h"

#include "ecc/MtkEcc.h"

namespace MtkSpare {

namespace {
bool FourSectors(const Geometry& g) { return g.main_bytes == 2048; }
}  // namespace

u32 SpareBytesNeeded(u32 main_bytes) { return main_bytes == 2048 ? 64 : 16; }

void SetSpareAreaValues(const Geometry& g, const u8* main, u8* spare, bool map_flag, u32 value) {
    const bool four = FourSectors(g);
    const u32 sectors = four ? (map_flag ? g.map_sectors : 4) : 1;
    for (u32 s = 0; s < sectors; ++s) {
        u32 at;
        if (four)
            at = map_flag ? 16 * s + 8 : 44 + 4 * s;
        else
            at = map_flag ? 0 : 8;
        GetECCVal(main + 512 * s, spare + at);
    }
    if (map_flag) {
        if (!g.fmd5) PutLE32(spare + (four ? 4 : 12), value);
        return;
    }
    // The checksum of the spare's 16-bit words but the last, stored at an
    // offset in words (so the last two bytes only on an 8-bit part).
    const u32 words = (g.spare_bytes / 2) & 0xFFFFu;
    u32 sum = 0;
    for (u32 w = 0; w + 1 < words; ++w) sum += GetLE16(spare + 2 * w);
    if (g.spare_words >= 2) PutLE16(spare + g.spare_words - 2, (u16)sum);
}

void SetSpareAreaValues_Ver2(const Geometry& g, const u8* main, u8* spare, bool map_flag) {
    const bool four = FourSectors(g);
    const u32 sectors = four ? (map_flag ? g.map_sectors : 4) : 1;
    for (u32 s = 0; s < sectors; ++s) {
        u8* slot = spare + (four ? 16 * s + 8 : 8);
        make_ecc_256_ECC2(main + 512 * s, slot);
        make_ecc_256_ECC2(main + 512 * s + 256, slot + 3);
        if (map_flag) make_ecc_8_ECC2(slot - 8, slot + 6);
    }
}

}  // namespace MtkSpare
