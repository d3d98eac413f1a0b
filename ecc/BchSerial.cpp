#include "ecc/BchSerial.h"

#include <cstring>

#include "host_link/LM_Phapi.h"

static const char* const kFile = "ecc/BchSerial.cpp";

namespace {

// A register of up to 128 coefficients, bit k of the pair the coefficient of x^k.
struct Reg {
    u64 lo = 0, hi = 0;
    bool Bit(u32 k) const { return k < 64 ? (lo >> k) & 1 : (hi >> (k - 64)) & 1; }
    void Set(u32 k) {
        if (k < 64)
            lo |= 1ull << k;
        else
            hi |= 1ull << (k - 64);
    }
};

}  // namespace

void BchSerialEncode(const BchSerialCode& code, const u8* data, u32 bytes, u8* out, u32 out_bytes) {
    const size_t len = code.generator ? std::strlen(code.generator) : 0;
    if (len < 2 || len > 129 || code.generator[len - 1] != '1' || !data || !out ||
        code.reversed_tail > bytes || (code.swap_pairs && (bytes - code.reversed_tail) % 2 != 0))
        ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, "BchSerialEncode: bad code or buffers");
    const u32 deg = (u32)len - 1;
    Reg g;  // the generator below its leading term
    for (u32 k = 0; k < deg; ++k)
        if (code.generator[k] == '1') g.Set(k);
    const u64 hiMask = deg > 64 ? (deg == 128 ? ~0ull : (1ull << (deg - 64)) - 1) : 0;
    const u64 loMask = deg >= 64 ? ~0ull : (1ull << deg) - 1;

    Reg r;
    auto feed = [&](u8 byte) {
        if (code.invert_input) byte = (u8)~byte;
        for (u32 i = 0; i < 8; ++i) {
            const u32 s = code.lsb_first ? (byte >> i) & 1 : (byte >> (7 - i)) & 1;
            const bool f = (s ^ (u32)r.Bit(deg - 1)) != 0;
            r.hi = ((r.hi << 1) | (r.lo >> 63)) & hiMask;
            r.lo = (r.lo << 1) & loMask;
            if (f) {
                r.lo ^= g.lo;
                r.hi ^= g.hi;
            }
        }
    };
    const u32 body = bytes - code.reversed_tail;
    for (u32 i = 0; i < body; ++i) feed(data[code.swap_pairs ? (i ^ 1u) : i]);
    for (u32 i = 0; i < code.reversed_tail; ++i) feed(data[bytes - 1 - i]);

    // The packed bit string: the lead bits, then the remainder.
    const u32 lead = code.lead ? (u32)std::strlen(code.lead) : 0;
    const u32 pbits = lead + deg;
    u32 pbytes = (pbits + 7) / 8;
    if (code.units_from_top) pbytes = (pbytes + 1) & ~1u;
    if (out_bytes > pbytes || pbytes > 32)
        ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, "BchSerialEncode: more parity bytes than the code has");
    u8 p[32];
    std::memset(p, 0, sizeof p);
    for (u32 j = 0; j < pbits; ++j) {
        const bool bit = j < lead ? code.lead[j] == '1' : r.Bit(j - lead) != code.invert_parity;
        if (bit) p[j / 8] |= (u8)(1u << (j % 8));
    }
    for (u32 q = 0; q < out_bytes; ++q)
        out[q] = code.units_from_top ? p[pbytes - 2 - 2 * (q / 2) + (q % 2)] : p[q];
}
