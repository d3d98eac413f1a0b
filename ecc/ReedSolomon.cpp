// NFC v2 sector code: eight 9-bit parity symbols over GF(2^9).
#include "ecc/ReedSolomon.h"

#include <cstring>

#include "host_link/LM_Phapi.h"

static const char* const kFile = "ecc/ReedSolomon.cpp";

namespace {
struct GfTables9 {
    u32 dec2gf[512];
    u32 gf2dec[512];
};

constexpr GfTables9 MakeGfTables9() {
    GfTables9 t{};
    u32 a = 1;
    for (u32 i = 0; i < 511; i++) {
        t.dec2gf[i] = a;
        t.gf2dec[a] = i;
        a <<= 1;
        if (a & 0x200) a ^= 0x211;
    }
    t.dec2gf[511] = 1;
    t.gf2dec[0] = 0;
    t.gf2dec[1] = 511;
    return t;
}

constexpr GfTables9 kGf9 = MakeGfTables9();

// Exponents of g(x) = (x + alpha)(x + alpha^2) ... (x + alpha^8) below x^8,
// coefficient of x^0 first.
constexpr u32 kGenExp[8] = {36, 427, 227, 130, 112, 121, 209, 400};

// Feedback f of the shift register adds f * g_i to register i. Registers
// r0 .. r3 are the 16-bit lanes of lo, r4 .. r7 those of hi (r0, r4 lowest).
struct Feedback {
    u64 lo[512];
    u64 hi[512];
};

constexpr Feedback MakeFeedback() {
    Feedback t{};
    for (u32 f = 1; f < 512; f++) {
        const u32 e = kGf9.gf2dec[f];
        for (int i = 0; i < 8; i++) {
            const u64 v = kGf9.dec2gf[(e + kGenExp[i]) % 511];
            if (i < 4)
                t.lo[f] |= v << (16 * i);
            else
                t.hi[f] |= v << (16 * (i - 4));
        }
    }
    return t;
}

constexpr Feedback kFeedback = MakeFeedback();
}  // namespace

const u32 (&dec2gf)[512] = kGf9.dec2gf;
const u32 (&gf2dec)[512] = kGf9.gf2dec;

int calc_ecc(const u8* sector, u8* spare) {
    if (sector == nullptr || spare == nullptr)
        ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, "calc_ecc: no sector or spare buffer");
    // The complemented bytes 0 .. 518, least significant bit first, cut
    // into 9-bit symbols; the last symbol carries only 3 bits.
    u64 lo = 0, hi = 0;
    u64 acc = 0;
    int nbits = 0;
    u32 next = 0;
    for (int s = 0; s < 462; s++) {
        while (nbits < 9 && next < 519) {
            acc |= (u64)(u8)~sector[next++] << nbits;
            nbits += 8;
        }
        const u32 sym = (u32)acc & 0x1FF;
        acc >>= 9;
        nbits -= 9;
        const u32 f = (u32)(hi >> 48) ^ sym;
        hi = (hi << 16) | (lo >> 48);
        lo <<= 16;
        hi ^= kFeedback.hi[f];
        lo ^= kFeedback.lo[f];
    }
    const u32 symbols[8] = {(u32)(hi >> 48) & 0x1FF, (u32)(hi >> 32) & 0x1FF, (u32)(hi >> 16) & 0x1FF,
                            (u32)hi & 0x1FF,         (u32)(lo >> 48) & 0x1FF, (u32)(lo >> 32) & 0x1FF,
                            (u32)(lo >> 16) & 0x1FF, (u32)lo & 0x1FF};
    u8 work[528];
    calc_spare(false, 4, symbols, work);
    std::memcpy(spare + 7, work + 519, 9);
    return 0;
}

namespace {
u32 GfMul(u32 a, u32 b) {
    if (a == 0 || b == 0) return 0;
    return dec2gf[(gf2dec[a] + gf2dec[b]) % 511];
}
u32 GfDiv(u32 a, u32 b) {  // b != 0
    if (a == 0) return 0;
    return dec2gf[(gf2dec[a] + 511 - gf2dec[b] % 511) % 511];
}
}  // namespace

int correct_ecc(u8* sector) {
    if (sector == nullptr) ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, "correct_ecc: no sector buffer");
    // The stored parity against the one of the data as read: the difference
    // is the remainder of the error pattern, so its values at the roots
    // alpha^1 .. alpha^8 are those of the error itself.
    u8 spare[16];
    calc_ecc(sector, spare);
    u8 diff[9];
    bool clean = true;
    for (int i = 0; i < 9; ++i) {
        diff[i] = (u8)(spare[7 + i] ^ sector[519 + i]);
        if (diff[i]) clean = false;
    }
    if (clean) return NFC_CLEAN;
    u32 rem[8];  // rem[i]: coefficient of x^(7 - i)
    u64 acc = 0;
    for (int i = 0; i < 8; ++i) acc |= (u64)diff[i] << (8 * i);
    for (int i = 0; i < 8; ++i) rem[i] = (u32)(acc >> (9 * i)) & 0x1FF;
    rem[7] = (u32)((acc >> 63) | ((u64)diff[8] << 1)) & 0x1FF;
    u32 S[9];
    for (u32 j = 1; j <= 8; ++j) {
        const u32 x = dec2gf[j];
        u32 v = 0;
        for (int i = 0; i < 8; ++i) v = GfMul(v, x) ^ rem[i];
        S[j] = v;
    }
    // One error of value c at x^p: S_j = c * alpha^(p j).
    if (S[1] == 0 || S[2] == 0) return NFC_UNCORRECTABLE;
    const u32 X = GfDiv(S[2], S[1]);
    const u32 c = GfDiv(S[1], X);
    u32 expect = c;
    for (u32 j = 1; j <= 8; ++j) {
        expect = GfMul(expect, X);
        if (S[j] != expect) return NFC_UNCORRECTABLE;
    }
    const u32 p = gf2dec[X] % 511;
    if (p < 8) return NFC_CORRECTED;  // a parity symbol: the data are good
    if (p > 8 + 461) return NFC_UNCORRECTABLE;
    // Message symbol k (highest degree first) holds stream bits 9k .. 9k + 8
    // of the complemented bytes; the last symbol has only 3 of them.
    const u32 first = 9 * (469 - p);
    for (u32 i = 0; i < 9; ++i)
        if (((c >> i) & 1u) && first + i >= 519 * 8) return NFC_UNCORRECTABLE;
    for (u32 i = 0; i < 9; ++i)
        if ((c >> i) & 1u) sector[(first + i) / 8] ^= (u8)(1u << ((first + i) % 8));
    return NFC_CORRECTED;
}

int calc_spare(bool skip, int pairs, const u32* symbols, u8* buffer) {
    if (skip) return 0;
    if (symbols == nullptr || buffer == nullptr)
        ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, "calc_spare: no symbol or sector buffer");
    if (pairs < 0 || pairs > 4)
        ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, "calc_spare: 0 to 4 symbol pairs fit a 528-byte sector");
    const int bytes = (9 * pairs) / 4;
    u64 acc = 0;
    int nbits = 0, out = 0;
    for (int i = 0; i < 2 * pairs && out < bytes; i++) {
        acc |= (u64)(symbols[i] & 0x1FF) << nbits;
        nbits += 9;
        while (nbits >= 8 && out < bytes) {
            buffer[519 + out++] = (u8)~acc;
            acc >>= 8;
            nbits -= 8;
        }
    }
    return 0;
}
