// Reed-Solomon code over GF(2^10) of the mixed-style table pages.
#include "ecc/ReedSolomon10.h"

#include <cstring>

ReedSolomon10::ReedSolomon10() : m_Gf(10) {
    // GF(2^10) is built on x^10 + x^3 + 1 (0x409) with generator element 2.
    // g(x) = (x + a)(x + a^2) ... (x + a^8), one root at a time.
    for (u32 i = 0; i <= PARITY_SYMBOLS; ++i) m_Gen[i] = 0;
    m_Gen[0] = 1;
    for (u32 i = 1; i <= PARITY_SYMBOLS; ++i) {
        const u32 root = m_Gf.AlphaFromIndex((int)i);
        for (u32 k = i; k > 0; --k) m_Gen[k] = m_Gen[k - 1] ^ m_Gf.Multiply(m_Gen[k], root);
        m_Gen[0] = m_Gf.Multiply(m_Gen[0], root);
    }
}

u32 ReedSolomon10::Mul(u32 a, u32 b) const {
    if (!a || !b) return 0;
    const u32 order = m_Gf.size - 1;
    return m_Gf.antilog[((u32)m_Gf.log[a] + (u32)m_Gf.log[b]) % order];
}

u32 ReedSolomon10::Div(u32 a, u32 b) const {
    if (!a || !b) return 0;
    const u32 order = m_Gf.size - 1;
    return m_Gf.antilog[((u32)m_Gf.log[a] % order + order - (u32)m_Gf.log[b] % order) % order];
}

void ReedSolomon10::Remainder(const u8* data, u32* reg) const {
    // Remainder of data(x) x^8 by g(x): data byte k is the coefficient of
    // x^(519 - k); reg[i] is the coefficient of x^i of the running remainder.
    for (u32 i = 0; i < PARITY_SYMBOLS; ++i) reg[i] = 0;
    const std::vector<u16>& alog = m_Gf.antilog;
    const std::vector<int>& lg = m_Gf.log;
    const u32 order = m_Gf.size - 1;
    for (u32 k = 0; k < DATA_SYMBOLS; ++k) {
        const u32 fb = data[k] ^ reg[PARITY_SYMBOLS - 1];
        for (u32 i = PARITY_SYMBOLS - 1; i > 0; --i) {
            u32 t = 0;
            if (fb && m_Gen[i]) t = alog[((u32)lg[fb] + (u32)lg[m_Gen[i]]) % order];
            reg[i] = reg[i - 1] ^ t;
        }
        reg[0] = (fb && m_Gen[0]) ? alog[((u32)lg[fb] + (u32)lg[m_Gen[0]]) % order] : 0;
    }
}

namespace {
// Eight 10-bit symbols, least significant bit first, into 10 bytes.
void Pack(const u32* sym, u8* parity) {
    std::memset(parity, 0, ReedSolomon10::PARITY_BYTES);
    for (u32 k = 0; k < ReedSolomon10::PARITY_SYMBOLS; ++k)
        for (u32 n = 0; n < 10; ++n)
            if ((sym[k] >> n) & 1) {
                const u32 bit = 10 * k + n;
                parity[bit / 8] |= (u8)(1u << (bit % 8));
            }
}

void Unpack(const u8* parity, u32* sym) {
    for (u32 k = 0; k < ReedSolomon10::PARITY_SYMBOLS; ++k) {
        sym[k] = 0;
        for (u32 n = 0; n < 10; ++n) {
            const u32 bit = 10 * k + n;
            sym[k] |= (u32)((parity[bit / 8] >> (bit % 8)) & 1) << n;
        }
    }
}
}  // namespace

void ReedSolomon10::Parity(const u8* data, u8* parity) const {
    u32 reg[PARITY_SYMBOLS];
    Remainder(data, reg);
    Pack(reg, parity);
}

int ReedSolomon10::Correct(u8* data, u8* parity) const {
    u32 stored[PARITY_SYMBOLS], reg[PARITY_SYMBOLS], diff[PARITY_SYMBOLS];
    Unpack(parity, stored);
    Remainder(data, reg);
    bool clean = true;
    for (u32 k = 0; k < PARITY_SYMBOLS; ++k) {
        diff[k] = stored[k] ^ reg[k];
        if (diff[k]) clean = false;
    }
    if (clean) return RS_CLEAN;
    // The received word minus a codeword leaves diff(x) modulo g(x), so the
    // syndromes S_j = r(a^j) are diff(a^j), j = 1 .. 8.
    u32 S[PARITY_SYMBOLS + 1];
    for (u32 j = 1; j <= PARITY_SYMBOLS; ++j) {
        const u32 x = m_Gf.AlphaFromIndex((int)j);
        u32 s = 0;
        for (u32 k = PARITY_SYMBOLS; k-- > 0;) s = Mul(s, x) ^ diff[k];
        S[j] = s;
    }
    // One error of value e at x^i gives S_j = e X^j with X = a^i.
    const u32 X = Div(S[2], S[1]);
    if (!X) return RS_UNCORRECTABLE;
    for (u32 j = 1; j < PARITY_SYMBOLS; ++j)
        if (S[j + 1] != Mul(S[j], X)) return RS_UNCORRECTABLE;
    const u32 i = (u32)m_Gf.log[X] % (m_Gf.size - 1);
    if (i >= LENGTH) return RS_UNCORRECTABLE;
    const u32 e = Div(S[1], X);
    if (i >= PARITY_SYMBOLS) {
        const u32 k = LENGTH - 1 - i;
        const u32 v = data[k] ^ e;
        if (v > 0xFF) return RS_UNCORRECTABLE;  // no data byte has that value
        data[k] = (u8)v;
    } else {
        stored[i] ^= e;
        Pack(stored, parity);
    }
    return RS_CORRECTED;
}
