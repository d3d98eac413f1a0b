// Binary BCH encoders for controllers that correct several bit errors per
// sector. Each gives the remainder of the message polynomial times x^deg(g)
// modulo the code's generator g(x); nothing is decoded on the programmer.
//
//   8-bit-correcting code over GF(2^13), x^13+x^4+x^3+x+1: 512 data bytes,
//     13 parity bytes (codeparams / bch_compute_checks);
//   4-bit-correcting code over GF(2^13), x^13+x^11+x^10+x^9+x^7+x^4+1:
//     any even number of data bytes, 52 parity bits (BCH_4bits_m13);
//   4-bit-correcting code over GF(2^13), x^13+x^4+x^3+x+1: the 520 message
//     bytes of a 528-byte sector, 52 parity bits behind them
//     (make_ecc_512_4bit_v31, with the sector interleave ConvertFormat);
//   the same code extended by the factor x + 1: any number of data bytes,
//     53 parity bits (BCH_4bits_m13_ext);
//   4-bit-correcting code over GF(2^14), x^14+x^12+x^11+x+1: 521 message
//     bytes (a 512-byte sector and its 9 free spare bytes), 7 parity bytes
//     (nand_calculate_ecc_BRCM);
//   16-bit-correcting code over GF(2^15), x^15+x+1: 2080 data bytes,
//     30 parity bytes (CalBootRomEcc with class BCH).
#pragma once

#include "nand_types.h"

// Parameter record of the table-driven GF(2^13), t = 8 encoder.
struct codeparams {
    u32 m;                 // field degree, 13
    u32 twot;              // 2t, 16
    u32 parity_bits;       // 104
    u32 twot_plus1;        // 17
    u32 t;                 // 8
    u32 data_bits;         // 4096
    u32 codeword_bits;     // 4200
    u32 flag;              // 1 (not read by the encoder)
    u32 codeword_bytes;    // 525
    u32 data_bytes;        // 512
    u32 parity_bytes;      // 13
    u32 codeword_bytes2;   // 525 (initialize_BCH only)
    u32 data_bytes2;       // 512 (initialize_BCH only)
    u8 genpoly[13];        // g(x) without x^104, highest coefficient first
    u32 table_entries;     // 256
    u32 entry_bytes;       // 13
    u32 bits_per_step;     // 8
    const u8* table;       // bch_encoder_table
    u32 n;                 // 2^13 - 1
};

// Decoder parameter record; callers allocate it beside codeparams and
// initialize_BCH leaves it untouched.
struct decparams {
    u8 raw[488];
};

// 256 entries of 13 bytes: entry v = v(x) * x^104 mod g(x), bit 7 of v the
// coefficient of x^7, highest remainder coefficient first.
extern const u8 (&bch_encoder_table)[256 * 13];

int build_bch_encoder(codeparams* cp);
int initialize_BCH(codeparams* cp, decparams* dp);
void free_bch_encoder(codeparams* cp);
// 13 parity bytes of 512 data bytes (data byte 0 bit 7 the highest
// coefficient; parity byte 0 bit 7 the coefficient of x^103).
void bch_compute_checks(codeparams* cp, const u8* data, u8* parity);

// Bit-string helpers over ceil(bits/8) bytes, byte 0 bit 7 first.
// _limited: shifts 1 .. 7 only; shift 0 writes nothing.
void shift_chunkarray_left_limited(const u8* src, int shift, u8* dst, int bits);
void shift_chunkarray_left(const u8* src, int shift, u8* dst, int bits);
void xor_chunks_n(const u8* a, const u8* b, u8* out, int bits);

// GF(2^13) with x^13 + x^4 + x^3 + x + 1, computed without tables.
int make_gf_tables(int m);
int make_gf_explicit(int m);
int build_gf(int m);
void free_gf_tables();
u32 gfmul_explicit(u32 a, u32 b);
u32 alphapower_explicit(int i);
u32 gfpow_explicit(u32 a, int i);

// dataLen / 2 pairs of bytes (an odd last byte is ignored); parityLen bytes
// are cleared and the 52 remainder bits written from bit 7 of byte 0 on,
// as far as parityLen bytes reach.
void BCH_4bits_m13(const u8* data, u8* parity, int dataLen, int parityLen);

// The device layout of a page of 528-byte sectors: sector i holds main bytes
// 512i .. 512i + 511, then spare bytes 16i .. 16i + 15 of the image page
// (main area of mainBytes, spare area of spareBytes behind it). As many
// sectors are written as both areas fill; dst bytes after them are left.
// dst and page are separate buffers.
void ConvertFormat(u8* dst, const u8* page, u32 mainBytes, u32 spareBytes);

// The 4-bit-correcting code of one 528-byte sector, in place: the message is
// bytes 0 .. 519 read backwards (byte 519 bit 7 the coefficient of x^52 of
// M(x) x^52, byte 0 bit 0 that of x^4211), g = 0x14523043AB86AB. The parity
// r0 .. r51 continues the backward order below the message: r44 .. r51 in
// byte 520 bits 7 .. 0, and so on down to r0 .. r3 in bits 3 .. 0 of byte
// 526. Bits 7 .. 4 of byte 526 and byte 527 are left as they were.
void make_ecc_512_4bit_v31(u8* sector);

// The 4-bit-correcting code over GF(2^13) with x^13 + x^4 + x^3 + x + 1
// extended by the factor x + 1: G(x) = (x + 1) m1(x) m3(x) m5(x) m7(x) =
// 0x3CF650C4FC8BFD (degree 53). The data bytes in order, each most
// significant bit first, form M(x); the 7 parity bytes hold M(x) x^53 mod
// G(x) most significant coefficient first (byte 0 bit 7 = x^52), the last
// three bits 0.
void BCH_4bits_m13_ext(const u8* data, u32 bytes, u8* parity);

// The GF(2^14), t = 4 code of the sector spare areas: codeword n = (512 +
// 16) x 8 bits, 56 parity bits, k = n - 56 message bits.
constexpr int p_field_order = 14;
constexpr int p_bch_level = 4;
constexpr int p_partial_page_size = 512;
constexpr int p_oob_size = 16;
constexpr int p_page_size = 2048;

// parityBytes bytes of x^56 M(x) mod g(x), g = 0x1B98B3A06375B75, for
// msgBytes message bytes (byte 0 bit 7 the highest coefficient); parity
// byte 0 bit 7 is the coefficient of x^55. The generator is fixed: only
// m = 14, t = 4, n = 4224, k = 4168, 521 message and 7 parity bytes are
// served (anything else is class ERR_BAD_ARGUMENT).
void nand_calculate_ecc_BRCM_bch(const u8* msg, u8* parity, int m, int n, int k, int t,
                                 int msgBytes, int parityBytes);
// The 7 parity bytes of a 521-byte message, parameters from the values above.
void nand_calculate_ecc_BRCM(const u8* msg, u8* parity);

// The GF(2^15), t = 16 code. Field elements are handled by their
// logarithms, 32767 standing for zero.
class BCH {
public:
    static const int kFieldSize = 32768;   // 2^15
    static const int kZero = 32767;        // logarithm standing for 0
    static const int kParityBits = 240;
    static const int kMessageDegree = 16879;

    BCH();

    // Clears message coefficients 0 .. 239 and divides by the generator
    // (message: 16880 coefficients, remainder: 240, x^0 first).
    void encode(int* message, int* remainder);
    // Remainder of binary polynomials, one coefficient per int, x^0 first.
    void findRemainderGF2(const int* dividend, int degree, const int* divisor, int divisorDegree,
                          int* remainder);
    // Product of polynomials whose coefficients are field logarithms.
    void polyMult(const int* a, int degA, const int* b, int degB, int* product);
    int add(int a, int b) const;
    int multiply(int a, int b) const;

    int logTable[kFieldSize];       // exponent of each element; 0 -> 32767
    int generator[kParityBits + 1]; // g(x), x^0 first, each 0 or 1

    static const int (&exp2IntConversionTable)[kFieldSize];  // alpha^i; [32767] = 0
    static const int (&root)[kParityBits];  // exponents of the roots, ascending
    static const int pp[16];                // x^15 .. x^0 of x^15 + x + 1
};

// 30 parity bytes of 2080 data bytes: bit j of byte i is the coefficient of
// x^(16879 - 8i - j); parity byte i holds x^(8i) in bit 7 .. x^(8i+7) in
// bit 0. The tables are built on the first call.
void CalBootRomEcc(const u8* data, u8* parity);
