// The small line/column parity codes that the MTK family's target drivers
// check in the spare area: a 4-byte code of a 512-byte sector, a 3-byte code
// of 256 bytes and a 2-byte code of 8 spare bytes.
//
// Bit b of input byte i has the position number 8i + b; P(k) is the XOR of
// the data bits whose position has bit k set, Q(k) of those whose position
// has it clear, T the XOR of all data bits. Every code is a pure function
// of its input bytes as they lie in memory.
#pragma once

#include "nand_types.h"

// 512 bytes -> out[0..3]: Q(0..7), Q(8..11), P(0..7), P(8..11), bit 0 first,
// not inverted (zero data give 00 00 00 00).
void GetECCVal(const u8* data, u8* out);
// 256 bytes -> out[0..2], every parity inverted: byte 0 Q(4..10) in bits
// 0-6; byte 1 P(8..10) in bits 0-2 and Q(0..3) in bits 4-7; byte 2
// P(0..7). Zero data give 7F F7 FF.
void make_ecc_256_ECC2(const u8* data, u8* out);
// 8 bytes -> out[0..1], inverted: byte 0 Q(0..5) and T in bit 6; byte 1
// P(0..5) and bit 6 set. Zero data give 7F 7F.
void make_ecc_8_ECC2(const u8* data, u8* out);
