// Reed-Solomon codes over GF(2^10).
#include "ecc/ReedSolomon10.h"

#include <cstring>

ReedSolomon10::ReedSolomon10(u32 parity, u32 first_root)
    : m_Gf(10),
      m_Parity(parity < 1 ? 1 : parity > MAX_PARITY ? (u32)MAX_PARITY : parity),
      m_FirstRoot(first_root % (MAX_LENGTH)) {
    // GF(2^10) is built on x^10 + x^3 + 1 (0x409) with generator element 2.
    // g(x) = (x + a^b)(x + a^(b+1)) ... (x + a^(b+n-1)), one root at a time.
    for (u32 i = 0; i <= MAX_PARITY; ++i) m_Gen[i] = 0;
    m_Gen[0] = 1;
    for (u32 i = 1; i <= m_Parity; ++i) {
        const u32 root = m_Gf.AlphaFromIndex((int)(m_FirstRoot + i - 1));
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

template <class Sym>
void ReedSolomon10::RemainderOf(const Sym* msg, u32 count, u32 mask, u32* rem) const {
    // The shift register of g(x): rem[i] is the coefficient of x^i of the
    // running remainder; each symbol enters at the top.
    const u32 n = m_Parity;
    for (u32 i = 0; i < n; ++i) rem[i] = 0;
    const std::vector<u16>& alog = m_Gf.antilog;
    const std::vector<int>& lg = m_Gf.log;
    const u32 order = m_Gf.size - 1;
    for (u32 k = 0; k < count; ++k) {
        const u32 fb = ((u32)msg[k] & mask) ^ rem[n - 1];
        for (u32 i = n - 1; i > 0; --i) {
            u32 t = 0;
            if (fb && m_Gen[i]) t = alog[((u32)lg[fb] + (u32)lg[m_Gen[i]]) % order];
            rem[i] = rem[i - 1] ^ t;
        }
        rem[0] = (fb && m_Gen[0]) ? alog[((u32)lg[fb] + (u32)lg[m_Gen[0]]) % order] : 0;
    }
}

void ReedSolomon10::Remainder(const u8* msg, u32 count, u32* rem) const { RemainderOf(msg, count, 0xFFu, rem); }

void ReedSolomon10::Remainder(const u16* msg, u32 count, u32* rem) const { RemainderOf(msg, count, 0x3FFu, rem); }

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
    u32 reg[MAX_PARITY];
    if (!IsSectorCode()) {
        std::memset(parity, 0, PARITY_BYTES);
        return;
    }
    Remainder(data, DATA_SYMBOLS, reg);
    Pack(reg, parity);
}

int ReedSolomon10::Correct(u8* data, u8* parity) const {
    u32 stored[PARITY_SYMBOLS], reg[MAX_PARITY], diff[PARITY_SYMBOLS];
    if (!IsSectorCode()) return RS_UNCORRECTABLE;
    Unpack(parity, stored);
    Remainder(data, DATA_SYMBOLS, reg);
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
