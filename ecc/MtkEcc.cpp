/*
 * Gets both parity sets from one NANDCalcSwEcc call and repacks them into each code's byte layout.
 */
#include "ecc/MtkEcc.h"

#include "ecc/Hamming.h"

namespace {
// P(0..11) in bits 0-11, Q(0..11) in bits 12-23 (NANDCalcSwEcc's layout).
struct PQ {
    u32 p, q;
};
PQ Parities(const u8* data, u32 count) {
    const u32 v = (u32)NANDCalcSwEcc(data, count);
    return {v & 0xFFFu, (v >> 12) & 0xFFFu};
}
}  // namespace

void GetECCVal(const u8* data, u8* out) {
    const PQ c = Parities(data, 512);
    out[0] = (u8)c.q;
    out[1] = (u8)((c.q >> 8) & 0x0F);
    out[2] = (u8)c.p;
    out[3] = (u8)((c.p >> 8) & 0x0F);
}

void make_ecc_256_ECC2(const u8* data, u8* out) {
    const PQ c = Parities(data, 256);
    const u32 p = ~c.p, q = ~c.q;
    // 256 bytes need 11 address bits, so 0x7F drops Q(11), which merely repeats the total parity.
    out[0] = (u8)((q >> 4) & 0x7F);
    out[1] = (u8)(((p >> 8) & 0x07) | ((q & 0x0F) << 4));
    out[2] = (u8)p;
}

void make_ecc_8_ECC2(const u8* data, u8* out) {
    const PQ c = Parities(data, 8);
    // Every data bit counts in exactly one of P(0) and Q(0), so their XOR is T.
    const u32 t = (c.p ^ c.q) & 1u;
    out[0] = (u8)((~c.q & 0x3F) | ((t ^ 1u) << 6));
    out[1] = (u8)((~c.p & 0x3F) | 0x40);
}
