// CRC-16 with the reflected polynomial 0x8408 (x^16 + x^12 + x^5 + 1),
// register preset 0xFFFF, no final complement, and the 512-byte sector
// code that combines it with the line/column parities.
#pragma once

#include "nand_types.h"

// Entry i: the register value for the byte i after eight reflected steps.
extern const u16 (&crctbl)[256];

// Runs the register over len bytes; start with 0xFFFF for a fresh CRC.
u16 Crc16Update(u16 crc, const u8* data, u32 len);

// CRC-16 with the polynomial 0x8005 (x^16 + x^15 + x^2 + 1) taken most
// significant bit first: no reflection and no final complement. Runs the
// register over len bytes from crc (the boot-area table pages start from
// 0x4F4E).
u16 Crc16MsbUpdate(u16 crc, const u8* data, u32 len);

// 512-byte sector: *ecc = (E << 16) | O (bit k of E / O the parity E_k /
// O_k, k = 0 .. 11; nothing complemented), *crcLow = low byte of the CRC.
void GenerateECCandCRC_512(const u8* sector, u32* ecc, u8* crcLow);
