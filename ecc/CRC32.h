// The two CRC-32 forms that on-flash formats carry, both of the polynomial
// 0x04C11DB7 of IEEE 802.3:
// - most significant bit first, in the form the skip scheme's bad-block list
//   page carries: the first four bytes load the register directly, so the
//   result equals the CRC-32/BZIP2 value (initial value and final XOR all
//   ones) of all bytes but the last four, XORed with those four read
//   big-endian;
// - reflected (least significant bit first, polynomial 0xEDB88320), the
//   running update of the dBBM reserved-area header and the UBI erase-counter
//   header; each caller picks the start value and whether it complements the
//   result.
#pragma once

#include "nand_types.h"

// Entry i: i << 24 after eight steps of the polynomial, most significant
// bit first. Built at compile time.
extern const u32 (&crc32_msb_table)[256];

// The register loaded with the first four bytes (fewer when the buffer is
// shorter), inverted, each further byte shifted in from the bottom through
// the table, the result inverted.
u32 Crc32MsbLoaded(const u8* buffer, u32 length);

// Entry i: i after eight steps of shifting right by one and XORing with
// 0xEDB88320 when the bit shifted out was 1. Built at compile time.
extern const u32 (&crc32_table)[256];

// Reflected CRC-32 update: every byte of data[0 .. length) through the table
// into crc, first to last. A length of 0 or below returns crc unchanged;
// neither the start value nor the result is complemented here (the IEEE
// 802.3 check value is ~crc32(0xFFFFFFFF, data, length)).
u32 crc32(u32 crc, const u8* data, s32 length);

// CRC-32 least significant bit first of the reflected polynomial 0x84088000
// (x^32 + x^16 + x^12 + x^5 + 1), no final complement: each byte's bits from
// bit 0 up, the register shifted right and XORed with the polynomial when
// (register XOR bit) has bit 0 set. The flash file system's bad-block list
// page starts the register at 1. A null data pointer leaves it unchanged.
extern const u32 (&crc32_lsb_84088000_table)[256];
u32 Crc32LsbUpdate(u32 reg, const u8* data, u32 length);
