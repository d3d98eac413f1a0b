// The bit-serial binary BCH encoder over GF(2^13) with x^13 + x^4 + x^3 +
// x + 1 that the i.MX-type NAND controllers and their boot loaders use for
// the sectors of boot structures and table pages. The codes differ in the
// order in which the sector's bytes and bits enter the divider, whether
// they enter inverted, and how the remainder is packed into parity bytes;
// one description per code says which.
#pragma once

#include "nand_types.h"

// Generators of GF(2^13), x^13 + x^4 + x^3 + x + 1: character k is the
// coefficient of x^k, the last character the leading term.
// t = 4: the product of the minimal polynomials of a, a^3, a^5, a^7 (degree 52).
constexpr char kBch13T4Generator[] = "11010101011000011101010111000010000011000100101000101";
// t = 8: the product of the minimal polynomials of a, a^3, ..., a^15 (degree 104).
constexpr char kBch13T8Generator[] =
    "110001001101111100100011101000111000001011100001110010000011000011011110000001110010100010011111101010001";

// A generator of degree below 64 as bits, bit k the coefficient of x^k.
constexpr u64 BchGeneratorBits(const char* g) {
    u64 v = 0;
    for (u32 k = 0; k < 64 && g[k] != '\0'; ++k)
        if (g[k] == '1') v |= 1ull << k;
    return v;
}

struct BchSerialCode {
    const char* generator;  // as above; degree 1 .. 128
    // Input order: bytes 2i + 1 then 2i for the pairs of the input, except
    // that the last `reversed_tail` bytes follow them last byte first.
    bool swap_pairs;
    u32 reversed_tail;
    bool lsb_first;     // each byte from bit 0 up (else from bit 7 down)
    bool invert_input;  // every message bit inverted
    // The output bit string P: first the constant bits of `lead` ('0' or
    // '1', P[0] first; null for none), then remainder coefficient k of x^k,
    // inverted with invert_parity.
    const char* lead;
    bool invert_parity;
    // Packing of P into bytes (byte q holds P[8q] in bit 0 .. P[8q + 7] in
    // bit 7): in that order, or as 16-bit units from the top of P down,
    // each unit low byte first (the controller's 32-bit words emitted as
    // bits 16-23, 24-31, 0-7, 8-15, highest word first).
    bool units_from_top;
};

// Divides the message bytes (in the code's order) times x^deg by the
// generator and writes the first out_bytes bytes of the packed parity.
// out_bytes beyond the packed string: class 39.
void BchSerialEncode(const BchSerialCode& code, const u8* data, u32 bytes, u8* out, u32 out_bytes);
