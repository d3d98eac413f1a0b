// Reed-Solomon sector code over GF(2^10) (x^10 + x^3 + 1, generator element
// 2) that the two-bit table pages of the mixed-style partition scheme carry:
// 512 data bytes, each one symbol (0 .. 255), and eight parity symbols, the
// remainder of d(x) x^8 by g(x) = (x + a)(x + a^2) ... (x + a^8); data byte
// k is the coefficient of x^(519 - k). The parity is stored as 10 bytes:
// stream bit 10k + n is bit n of parity symbol k (the coefficient of x^k),
// byte q holds stream bits 8q .. 8q + 7, lowest first.
#pragma once

#include "ecc/BinaryGaloisField.h"
#include "nand_types.h"

class ReedSolomon10 {
public:
    enum : u32 { DATA_SYMBOLS = 512, PARITY_SYMBOLS = 8, LENGTH = 520, PARITY_BYTES = 10, T = 4 };

    // What a check of data against their stored parity found.
    enum Check : int {
        RS_UNCORRECTABLE = -1,  // more than one symbol is wrong: the data cannot be trusted
        RS_CLEAN = 0,           // data and parity agree
        RS_CORRECTED = 1,       // one symbol (data or parity) was wrong and is corrected
    };

    // Builds the field and the generator polynomial, one root at a time.
    ReedSolomon10();

    // The 10 parity bytes of 512 data bytes.
    void Parity(const u8* data, u8* parity) const;
    // Checks 512 data bytes against their 10 stored parity bytes and
    // corrects a single wrong symbol in place (a data byte, or the parity
    // bytes that hold a parity symbol). With at most seven wrong symbols a
    // miscorrection cannot happen: anything but a single error is refused,
    // and nothing is changed then.
    int Correct(u8* data, u8* parity) const;

    // g_i, the coefficient of x^i of g(x) (g_8 = 1).
    u32 Generator(u32 i) const { return i <= PARITY_SYMBOLS ? m_Gen[i] : 0; }
    const BinaryGaloisField& Field() const { return m_Gf; }

private:
    u32 Mul(u32 a, u32 b) const;
    u32 Div(u32 a, u32 b) const;
    void Remainder(const u8* data, u32* reg) const;

    BinaryGaloisField m_Gf;
    u32 m_Gen[PARITY_SYMBOLS + 1];
};
