// CRC-32 most significant bit first (polynomial 0x04C11DB7, not reflected)
// in the form the skip scheme's bad-block list page carries: the first four
// bytes load the register directly, so the result equals the CRC-32/BZIP2
// value (initial value and final XOR all ones) of all bytes but the last
// four, XORed with those four read big-endian.
#pragma once

#include "nand_types.h"

// Entry i: i << 24 after eight steps of the polynomial, most significant
// bit first. Built at compile time.
extern const u32 (&crc32_msb_table)[256];

// The register loaded with the first four bytes (fewer when the buffer is
// shorter), inverted, each further byte shifted in from the bottom through
// the table, the result inverted.
u32 Crc32MsbLoaded(const u8* buffer, u32 length);
