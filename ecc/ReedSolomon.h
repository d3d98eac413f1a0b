// Reed-Solomon sector code of the NFC v2 NAND flash controller: GF(2^9)
// with x^9 + x^4 + 1, eight parity symbols over the 519 bytes of a 528-byte
// sector (512 data bytes and the first 7 spare bytes), stored as nine
// complemented bytes in spare bytes 7 .. 15. A sector of all 0xFF bytes is a
// codeword.
#pragma once

#include "nand_types.h"

// alpha^i for i = 0 .. 510, entry 511 = 1.
extern const u32 (&dec2gf)[512];
// Exponent of each element: entry 0 = 0 (zero), entry 1 = 511.
extern const u32 (&gf2dec)[512];

// sector: the 519 code bytes (pass a contiguous 528-byte sector with
// spare = sector + 512). Writes spare[7..15]; spare[0..6] are not touched.
// Returns 0.
int calc_ecc(const u8* sector, u8* spare);

// What a check of a sector against its stored parity found.
enum NfcSectorCheck : int {
    NFC_UNCORRECTABLE = -1,  // more than one symbol is wrong: the sector cannot be trusted
    NFC_CLEAN = 0,           // data and parity agree
    NFC_CORRECTED = 1,       // one symbol (of the data or of the parity) was wrong
};
// sector: a contiguous 528-byte sector as read back (parity in bytes
// 519 .. 527). A single wrong symbol of the 519 code bytes is corrected in
// place; a wrong parity symbol leaves the data as they are. With at most
// seven wrong symbols nothing is miscorrected: anything but one wrong
// symbol is refused and nothing is changed.
int correct_ecc(u8* sector);

// Packs 2*pairs 9-bit symbols (symbols[0] first, bit 0 first) into
// (9*pairs)/4 complemented bytes at buffer[519 ..] of a 528-byte sector
// (pairs 0 .. 4); with skip set nothing is written. Returns 0.
int calc_spare(bool skip, int pairs, const u32* symbols, u8* buffer);
