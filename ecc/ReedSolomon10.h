// Reed-Solomon codes over GF(2^10) (x^10 + x^3 + 1, generator element 2):
// n parity symbols, the remainder of m(x) x^n by
// g(x) = (x + a^b)(x + a^(b+1)) ... (x + a^(b+n-1)), message symbol 0 the
// highest coefficient. The schemes that use it form their own messages
// (bytes or 10-bit symbols) and pack the parity symbols their own way.
//
// The default code (n = 8, b = 1) is the sector code of the mixed-style
// partition scheme's two-bit table pages: 512 data bytes, each one symbol
// (0 .. 255), data byte k the coefficient of x^(519 - k). Parity() and
// Correct() store its parity as 10 bytes: stream bit 10k + n is bit n of
// parity symbol k (the coefficient of x^k), byte q holds stream bits
// 8q .. 8q + 7, lowest first.
#pragma once

#include "ecc/BinaryGaloisField.h"
#include "nand_types.h"

class ReedSolomon10 {
public:
    enum : u32 {
        DATA_SYMBOLS = 512,
        PARITY_SYMBOLS = 8,
        LENGTH = 520,
        PARITY_BYTES = 10,
        T = 4,
        MAX_PARITY = 16,  // most parity symbols a code of this class has
        MAX_LENGTH = 1023,  // longest codeword of the field
    };

    // What a check of data against their stored parity found.
    enum Check : int {
        RS_UNCORRECTABLE = -1,  // more than one symbol is wrong: the data cannot be trusted
        RS_CLEAN = 0,           // data and parity agree
        RS_CORRECTED = 1,       // one symbol (data or parity) was wrong and is corrected
    };

    // Builds the field and the generator polynomial of `parity` symbols
    // (1 .. MAX_PARITY, clamped) with the first root a^first_root, one root
    // at a time.
    explicit ReedSolomon10(u32 parity = PARITY_SYMBOLS, u32 first_root = 1);

    // The remainder of m(x) x^n by g(x) for `count` message symbols, msg[0]
    // the coefficient of x^(count - 1 + n): rem[i] is the coefficient of
    // x^i, i < n. Byte messages give each byte as a symbol; 16-bit messages
    // give their low 10 bits.
    void Remainder(const u8* msg, u32 count, u32* rem) const;
    void Remainder(const u16* msg, u32 count, u32* rem) const;

    // The default code's 10 parity bytes of 512 data bytes (another code
    // gives 10 zero bytes).
    void Parity(const u8* data, u8* parity) const;
    // Checks 512 data bytes against their 10 stored parity bytes (default
    // code) and corrects a single wrong symbol in place (a data byte, or the
    // parity bytes that hold a parity symbol). With at most seven wrong
    // symbols a miscorrection cannot happen: anything but a single error is
    // refused, and nothing is changed then. Another code refuses every
    // sector.
    int Correct(u8* data, u8* parity) const;

    u32 ParitySymbols() const { return m_Parity; }
    // g_i, the coefficient of x^i of g(x) (g_n = 1).
    u32 Generator(u32 i) const { return i <= m_Parity ? m_Gen[i] : 0; }
    const BinaryGaloisField& Field() const { return m_Gf; }

private:
    bool IsSectorCode() const { return m_Parity == PARITY_SYMBOLS && m_FirstRoot == 1; }
    u32 Mul(u32 a, u32 b) const;
    u32 Div(u32 a, u32 b) const;
    template <class Sym>
    void RemainderOf(const Sym* msg, u32 count, u32 mask, u32* rem) const;

    BinaryGaloisField m_Gf;
    u32 m_Parity;
    u32 m_FirstRoot;
    u32 m_Gen[MAX_PARITY + 1];
};
