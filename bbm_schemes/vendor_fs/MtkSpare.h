// Spare-area layouts of the MTK WCT family's pages: where the sector codes
// (ecc/MtkEcc.h), the value of a map page and the spare checksum go. The
// page is seen as its target reads it: on a 16-bit part the caller has
// already exchanged the bytes of each pair.
#pragma once

#include "nand_types.h"

namespace MtkSpare {

// What the layouts need of the page.
struct Geometry {
    u32 main_bytes;   // 2048: four 512-byte sectors; any other size: one
    u32 spare_bytes;
    u32 spare_words;  // the version-1 checksum offset counts spare words
    bool fmd5;        // "FMD Version" 0x500: no value in a map page's spare
    u32 map_sectors = 4;  // sector codes of a map page of four sectors
};

// Spare bytes the layouts write into: a smaller spare area cannot carry them.
u32 SpareBytesNeeded(u32 main_bytes);

// "ECC Version" other than 2: a GetECCVal code per sector; a map page also
// carries `value` (FMD 4), a data page the 16-bit checksum of its spare.
void SetSpareAreaValues(const Geometry& g, const u8* main, u8* spare, bool map_flag, u32 value);
// "ECC Version" 2: two make_ecc_256_ECC2 codes per sector slot, and in a
// map page the make_ecc_8_ECC2 code of the 8 spare bytes before the slot.
void SetSpareAreaValues_Ver2(const Geometry& g, const u8* main, u8* spare, bool map_flag);

}  // namespace MtkSpare
