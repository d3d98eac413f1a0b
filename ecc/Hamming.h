// Single-error-correcting line/column parity (Hamming) codes that the
// bad-block schemes write into spare areas and table pages for the target
// systems' NAND drivers and boot ROMs.
//
// Every code is a pure function of the bytes of its input as they lie in
// memory: bit b of byte i has the bit address 8*i + b; E_k (O_k) is the XOR
// of the data bits whose address has bit k clear (set). Inputs described as
// 16- or 32-bit words are taken by their memory bytes (byte 2a is the high
// byte of word a), so every build gives the same code bytes.
//
// Bad arguments (a null buffer, a length or type the code does not take)
// are reported through ExcErrorMsg with ERR_BAD_ARGUMENT.
#pragma once

#include "nand_types.h"

// Bus width value that selects the byte-bus layout of ECC_GenM / ECC_GenS.
constexpr u8 BW_X08 = 8;

// Shared results: ecc_gen of EccGen3 and make_ecc_512; imi_ecc_gen is kept
// for the 16-byte spare of EccGen_IMI6B (nothing writes it).
extern u8 ecc_gen[3];
extern u8 imi_ecc_gen[16];

// 512-byte line/column code, 3 bytes into ecc_gen; complement = true stores
// every bit inverted (erased data gives FF FF FF).
void EccGen3(const u8* data, bool complement);
// EccGen3 complemented, written to out[0..2].
void EccGen_S(const u8* data, u8* out);
// 4-byte line/column code of 512 bytes, every bit complemented: out[0..2]
// are EccGen3's three bytes complemented; out[3] carries, in bits 7-4, the
// complemented parities of byte-index bits 9 and 10 (O before E; both O are
// 0, both E the parity of all bits) and 0 in bits 3-0 (F0 or A0).
void GetECC4Byte(const u8* data, u8* out);
// 512-byte code, never complemented, into ecc_gen (low pairs of byte 0 in
// E-before-O order).
void make_ecc_512(const u8* data);
// Complemented 512-byte code; busWidth == BW_X08 gives the make_ecc_512
// layout, any other value the 16-bit bus layout. data: 512 bytes.
void ECC_GenM(u8* out, const void* data, u8 busWidth);
// Complemented 3-byte spare code into out[0..1] (unused bits stored as 1).
void ECC_GenS(u8* out, const u8* in, u8 busWidth);
// 3-byte code of 512 bytes taken as 128 little-endian 32-bit words: the
// word-index parities and the parities of the bit numbers inside the XOR
// of all words, every bit complemented (erased or zero data give
// FF FF FF). Written to out[0..2]; the data are not changed.
void GetECC(const u8* data, u8* out);
// NFC v1 data code: 24 complemented bits in bits 0-23.
int make_ecc_512byte(const u8* data);
// NFC v1 spare code over 3 bytes: 10 complemented bits in bits 0-9.
int make_ecc_3byte(const u8* in);
// Software code of count (<= 512) bytes: bits 0-11 O0..O11, 12-23 E0..E11.
int NANDCalcSwEcc(const u8* data, u32 count);

// What a check of data against the line/column parities stored with them
// found.
enum LineColumnCheck : int {
    LC_UNCORRECTABLE = -1,  // more than one bit is wrong: the data cannot be trusted
    LC_CLEAN = 0,           // data and parities agree
    LC_DATA_CORRECTED = 1,  // one data bit was wrong and has been flipped back
    LC_CODE_ERROR = 2,      // one stored parity bit was wrong; the data are good
};
// Checks count (<= 512) bytes against `stored`, their code in the
// NANDCalcSwEcc layout as read back, and corrects a single wrong data bit in
// place. Nothing is changed unless the answer is LC_DATA_CORRECTED.
int NANDCorrectSwEcc(u8* data, u32 count, u32 stored);
// The NFC v1 codes as a controller checks them on reading: data against the
// code stored with them (the make_ecc_512byte / make_ecc_3byte value as
// read back); a single wrong data bit is corrected in place. Nothing is
// changed unless the answer is LC_DATA_CORRECTED.
int correct_ecc_512byte(u8* data, int stored);
int correct_ecc_3byte(u8* in, int stored);
// 256-byte code, complemented, high line byte first, 3 bytes to out.
void Compute256(const u8* data, u8* out);
// 22-bit line/column parity of 256 bytes, not complemented: out[0..1] the
// 11 parities of the bits whose address has bit k set (bit k = O_k), low
// byte first, out[2..3] those of the bits whose address has bit k clear
// (E_k), low byte first.
void Parity22_256(const u8* data, u8* out);
// Two 256-byte codes of the byte-pair-exchanged halves of 512 bytes.
void ECC_Monahans_2_3BByte(const u8* data, u8* out);
// Exchanges bytes 2m and 2m+1 of 256 bytes in place.
void Byte256Swap(u8* data);
// 6-byte code of 256 16-bit words: type 1 little-endian, type 2 big-endian
// word formation from the byte pairs.
void ECC_Monahans_6BYTE(const u8* data, u8* out, u8 type);
// 16-byte spare: FF x 8, the type-1 6-byte code pair-exchanged, FF FF.
// words: 512 bytes.
void EccGen_IMI6B(const void* words, u8* out);
// out[0..7] = bits 0..7 of value, out[8] = parity of value.
void parity_code(u8 value, int* out);
// Splits 256 words (512 bytes, each pair read little-endian) into the
// odd-bit and the even-bit byte streams.
void stream_split(const void* words, u8* odd, u8* even);
// The 16-byte spare of EccGen_IMI6B from the two streams.
void yaffs_ECCCalculate(const u8* odd, const u8* even, u8* out);
// Parity (0 or 1) of value AND mask.
int CalcBitWiseParity(u8 value, u8 mask);
// Bit 0 of the XOR of the bytes in runs of `run` bytes every 2*run bytes of
// a 512-byte block, starting at byte 0 (fromStart) or at byte `run`.
int CalcRowParityBits(const u8* data, bool fromStart, double run);
// Returns x unchanged.
double Log2(double x);
// The five parity bits of the Hamming(13,8) code of one byte (bits 5-7
// zero), d0 its least significant bit: p0 = d6^d5^d3^d2, p1 =
// d7^d5^d4^d2^d1, p2 = d7^d6^d5^d1^d0, p3 = d7^d4^d3^d0, p4 =
// d6^d4^d3^d2^d1^d0.
u8 Hamming13_8Parity(u8 d);
