// Binary BCH encoders over GF(2^13) (t = 8 and t = 4) and GF(2^15)
// (t = 16). The parity is always the remainder of the message times
// x^deg(g) modulo g(x); the encoders run eight message bytes per step
// through tables derived once from g(x).
#include "ecc/BCH.h"
#include "ecc/BchSerial.h"

#include <cstdio>
#include <cstring>

#include "ecc/EccInternal.h"
#include "host_link/LM_Phapi.h"

using ecc_detail::LoadBE64;
using ecc_detail::SlicedRemainder;

static const char* const kFile = "ecc/BCH.cpp";

// ---------------------------------------------------------------------------
// GF(2^13), t = 8: 512 data bytes, 104 parity bits.

static constexpr u8 kGen13t8[13] = {0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13,
                                0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23};

namespace {
struct ByteTable13t8 {
    u8 v[256 * 13];
};

constexpr ByteTable13t8 MakeByteTable13t8() {
    ByteTable13t8 t{};
    for (int v = 0; v < 256; v++) {
        u8 r[13] = {};
        for (int b = 7; b >= 0; b--) {
            const int in = (v >> b) & 1;
            const int top = r[0] >> 7;
            for (int i = 0; i < 12; i++) r[i] = (u8)((r[i] << 1) | (r[i + 1] >> 7));
            r[12] = (u8)(r[12] << 1);
            if (top ^ in)
                for (int i = 0; i < 13; i++) r[i] ^= kGen13t8[i];
        }
        for (int i = 0; i < 13; i++) t.v[13 * v + i] = r[i];
    }
    return t;
}

constexpr ByteTable13t8 kByteTable13t8 = MakeByteTable13t8();
}  // namespace

const u8 (&bch_encoder_table)[256 * 13] = kByteTable13t8.v;

static const SlicedRemainder<2>& Slices13t8() {
    struct Holder {
        SlicedRemainder<2> s;
        Holder() {
            // The register holds R(x) * x^24 in 128 bits: g's 104 low
            // coefficients left-justified.
            u8 b[16] = {};
            std::memcpy(b, kGen13t8, 13);
            const u64 g[2] = {LoadBE64(b + 8), LoadBE64(b)};
            s.Build(g);
        }
    };
    static const Holder h;  // static storage, built on first use
    return h.s;
}

static void NeedBuffer(const void* p, u16 line, const char* what) {
    if (p == nullptr) ExcErrorMsg(ERR_BAD_ARGUMENT, line, kFile, what);
}

// The one-word engine of a generator of degree Deg below 64 (bit k of Gen
// the coefficient of x^k), built on first use in static storage; Reversed
// gives the bit-reversed-lane form (message bytes least significant bit
// first).
template <u64 Gen, int Deg, bool Reversed = false>
static const SlicedRemainder<1>& Slices() {
    struct Holder {
        SlicedRemainder<1> s;
        Holder() {
            const u64 g[1] = {(Gen & ((1ull << Deg) - 1)) << (64 - Deg)};
            s.Build(g);
            if constexpr (Reversed) s.ReverseLanes();
        }
    };
    static const Holder h;
    return h.s;
}

int build_bch_encoder(codeparams* cp) {
    NeedBuffer(cp, __LINE__, "build_bch_encoder: no parameter record");
    cp->parity_bits = 104;
    cp->data_bits = 4096;
    cp->codeword_bits = 4200;
    cp->codeword_bytes = 525;
    cp->data_bytes = 512;
    cp->parity_bytes = 13;
    std::memcpy(cp->genpoly, kGen13t8, 13);
    cp->table_entries = 256;
    cp->entry_bytes = 13;
    cp->bits_per_step = 8;
    cp->table = bch_encoder_table;
    return 0;
}

int initialize_BCH(codeparams* cp, decparams* dp) {
    (void)dp;  // the decoder record is not used by the programmer
    NeedBuffer(cp, __LINE__, "initialize_BCH: no parameter record");
    build_bch_encoder(cp);
    cp->m = 13;
    cp->twot = 16;
    cp->twot_plus1 = 17;
    cp->t = 8;
    cp->flag = 1;
    cp->codeword_bytes2 = 525;
    cp->data_bytes2 = 512;
    cp->n = 8191;
    return 0;
}

void free_bch_encoder(codeparams* cp) { (void)cp; }

void bch_compute_checks(codeparams* cp, const u8* data, u8* parity) {
    NeedBuffer(cp, __LINE__, "bch_compute_checks: no parameter record");
    NeedBuffer(data, __LINE__, "bch_compute_checks: no data buffer");
    NeedBuffer(parity, __LINE__, "bch_compute_checks: no parity buffer");
    if (cp->table != bch_encoder_table || cp->data_bytes != 512 || cp->parity_bytes != 13)
        ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile,
                    "bch_compute_checks: encoder parameters not set up (build_bch_encoder)");
    u64 r[2] = {0, 0};
    Slices13t8().Feed(r, data, 512);
    u8 b[16];
    PutBE32(b, (u32)(r[1] >> 32));
    PutBE32(b + 4, (u32)r[1]);
    PutBE32(b + 8, (u32)(r[0] >> 32));
    PutBE32(b + 12, (u32)r[0]);
    std::memcpy(parity, b, 13);
}

static void CheckChunkArgs(const void* a, const void* b, int bits, u16 line, const char* what) {
    if (a == nullptr || b == nullptr || bits < 0) ExcErrorMsg(ERR_BAD_ARGUMENT, line, kFile, what);
}

void shift_chunkarray_left_limited(const u8* src, int shift, u8* dst, int bits) {
    CheckChunkArgs(src, dst, bits, __LINE__, "shift_chunkarray_left_limited: bad buffer or bit length");
    if (shift < 0 || shift > 7)
        ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, "shift_chunkarray_left_limited: shift must be 0 to 7");
    if (shift == 0) return;
    const int n = (bits + 7) / 8;
    for (int i = 0; i < n; i++) {
        const u32 next = (i + 1 < n) ? src[i + 1] : 0u;
        dst[i] = (u8)((src[i] << shift) | (next >> (8 - shift)));
    }
}

void shift_chunkarray_left(const u8* src, int shift, u8* dst, int bits) {
    CheckChunkArgs(src, dst, bits, __LINE__, "shift_chunkarray_left: bad buffer or bit length");
    if (shift < 0) ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, "shift_chunkarray_left: negative shift");
    const int n = (bits + 7) / 8;
    const int whole = shift / 8, s = shift % 8;
    auto at = [&](long j) -> u32 { return j < n ? src[j] : 0u; };
    for (int i = 0; i < n; i++) {
        const long j = (long)i + whole;
        u32 v = at(j) << s;
        if (s) v |= at(j + 1) >> (8 - s);
        dst[i] = (u8)v;
    }
}

void xor_chunks_n(const u8* a, const u8* b, u8* out, int bits) {
    CheckChunkArgs(a, b, bits, __LINE__, "xor_chunks_n: bad buffer or bit length");
    NeedBuffer(out, __LINE__, "xor_chunks_n: no output buffer");
    const int n = (bits + 7) / 8;
    for (int i = 0; i < n; i++) out[i] = (u8)(a[i] ^ b[i]);
}

// ---------------------------------------------------------------------------
// GF(2^13) with x^13 + x^4 + x^3 + x + 1, by computation.

int make_gf_tables(int m) { return m == 13 ? 0 : -1; }
int make_gf_explicit(int m) { return m == 13 ? 0 : -1; }
int build_gf(int m) { return m == 13 ? 0 : -1; }
void free_gf_tables() {}

static const u32 kPoly13 = 0x201B;
static const int kOrder13 = 8191;

u32 gfmul_explicit(u32 a, u32 b) {
    a &= 0x1FFF;
    b &= 0x1FFF;
    u32 r = 0;
    for (int i = 12; i >= 0; i--) {
        r <<= 1;
        if (r & 0x2000) r ^= kPoly13;
        if ((b >> i) & 1u) r ^= a;
    }
    return r;
}

static int Mod13(int i) {
    const int e = i % kOrder13;
    return e < 0 ? e + kOrder13 : e;
}

u32 gfpow_explicit(u32 a, int i) {
    int e = Mod13(i);
    u32 result = 1, base = a & 0x1FFF;
    while (e) {
        if (e & 1) result = gfmul_explicit(result, base);
        base = gfmul_explicit(base, base);
        e >>= 1;
    }
    return result;
}

u32 alphapower_explicit(int i) { return gfpow_explicit(2, i); }

// ---------------------------------------------------------------------------
// GF(2^13), t = 4, x^13+x^11+x^10+x^9+x^7+x^4+1.

static constexpr u64 kGen13t4 = 0x1381A10BDA2D8Full;  // bit k = coefficient of x^k

void BCH_4bits_m13(const u8* data, u8* parity, int dataLen, int parityLen) {
    NeedBuffer(data, __LINE__, "BCH_4bits_m13: no data buffer");
    NeedBuffer(parity, __LINE__, "BCH_4bits_m13: no parity buffer");
    if (dataLen < 0 || parityLen < 0)
        ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, "BCH_4bits_m13: negative data or parity length");
    u64 r[1] = {0};
    Slices<kGen13t4, 52>().Feed(r, data, (u32)(dataLen & ~1));
    u8 b[8];
    PutBE32(b, (u32)(r[0] >> 32));
    PutBE32(b + 4, (u32)r[0]);
    std::memset(parity, 0, (size_t)parityLen);
    std::memcpy(parity, b, (size_t)(parityLen < 7 ? parityLen : 7));
}

// ---------------------------------------------------------------------------
// GF(2^13), t = 4, x^13+x^4+x^3+x+1: the 528-byte sector code. Taken from
// the highest coefficient, the message is bytes 0 .. 519 in order, each byte
// least significant bit first: the bit-reversed-lane form of the engine.

static constexpr u64 kGen13t4Sector = BchGeneratorBits(kBch13T4Generator);  // bit k = coefficient of x^k

void ConvertFormat(u8* dst, const u8* page, u32 mainBytes, u32 spareBytes) {
    NeedBuffer(dst, __LINE__, "ConvertFormat: no destination buffer");
    NeedBuffer(page, __LINE__, "ConvertFormat: no page buffer");
    const u32 sectors = mainBytes / 512 < spareBytes / 16 ? mainBytes / 512 : spareBytes / 16;
    for (u32 i = 0; i < sectors; i++) {
        std::memcpy(dst + 528 * i, page + 512 * i, 512);
        std::memcpy(dst + 528 * i + 512, page + mainBytes + 16 * i, 16);
    }
}

void make_ecc_512_4bit_v31(u8* sector) {
    NeedBuffer(sector, __LINE__, "make_ecc_512_4bit_v31: no sector buffer");
    u64 r[1] = {0};
    Slices<kGen13t4Sector, 52, true>().Feed(r, sector, 520);
    // Byte lane 7 - i of the register is sector byte 520 + i; lane 1 holds
    // r0 .. r3 in its low four bits.
    for (int i = 0; i < 6; i++) sector[520 + i] = (u8)(r[0] >> (56 - 8 * i));
    sector[526] = (u8)((sector[526] & 0xF0) | ((r[0] >> 8) & 0x0F));
}

// ---------------------------------------------------------------------------
// The same field's t = 4 code times (x + 1): degree 53, message bytes most
// significant bit first.

static constexpr u64 kGen13t4Ext = kGen13t4Sector ^ (kGen13t4Sector << 1);  // (x + 1) g(x)
static_assert(kGen13t4Ext == 0x3CF650C4FC8BFDull, "extended generator of degree 53");

void BCH_4bits_m13_ext(const u8* data, u32 bytes, u8* parity) {
    NeedBuffer(data, __LINE__, "BCH_4bits_m13_ext: no data buffer");
    NeedBuffer(parity, __LINE__, "BCH_4bits_m13_ext: no parity buffer");
    u64 r[1] = {0};
    Slices<kGen13t4Ext, 53>().Feed(r, data, bytes);
    // The register holds R(x) x^11: its top 56 bits are the 53 coefficients
    // and three zero bits.
    for (int i = 0; i < 7; i++) parity[i] = (u8)(r[0] >> (56 - 8 * i));
}

// ---------------------------------------------------------------------------
// GF(2^14), t = 4, x^14+x^12+x^11+x+1: the narrow-sense generator of degree
// 56 (minimal polynomials of a, a^3, a^5 and a^7).

static constexpr u64 kGen14t4 = 0x1B98B3A06375B75ull;  // bit k = coefficient of x^k

void nand_calculate_ecc_BRCM_bch(const u8* msg, u8* parity, int m, int n, int k, int t,
                                 int msgBytes, int parityBytes) {
    NeedBuffer(msg, __LINE__, "nand_calculate_ecc_BRCM_bch: no message buffer");
    NeedBuffer(parity, __LINE__, "nand_calculate_ecc_BRCM_bch: no parity buffer");
    if (m != 14 || t != 4 || n != 4224 || k != n - m * t || msgBytes != k / 8 ||
        parityBytes != n / 8 - msgBytes)
        ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile,
                    "nand_calculate_ecc_BRCM_bch: only the GF(2^14), t = 4 sector code is built");
    u64 r[1] = {0};
    Slices<kGen14t4, 56>().Feed(r, msg, (u32)msgBytes);
    for (int i = 0; i < 7; i++) parity[i] = (u8)(r[0] >> (56 - 8 * i));
}

void nand_calculate_ecc_BRCM(const u8* msg, u8* parity) {
    const int m = p_field_order;
    const int t = p_bch_level;
    const int n = (p_partial_page_size + p_oob_size) * 8;
    const int k = n - m * t;
    const int msgBytes = k / 8;
    const int parityBytes = (p_partial_page_size + p_oob_size) - msgBytes;
    nand_calculate_ecc_BRCM_bch(msg, parity, m, n, k, t, msgBytes, parityBytes);
}

// ---------------------------------------------------------------------------
// GF(2^15) with x^15 + x + 1, t = 16.

namespace {
struct Exp15 {
    int v[BCH::kFieldSize];
};

constexpr Exp15 MakeExp15() {
    Exp15 t{};
    int a = 1;
    for (int i = 0; i < BCH::kZero; i++) {
        t.v[i] = a;
        a <<= 1;
        if (a & 0x8000) a ^= 0x8003;
    }
    t.v[BCH::kZero] = 0;
    return t;
}

struct Roots15 {
    int v[BCH::kParityBits];
};

// The union of the cyclotomic cosets of 1, 3, ..., 31 modulo 32767.
struct RootMarks {
    bool mark[BCH::kZero];
};

constexpr RootMarks MakeRootMarks() {
    RootMarks m{};
    for (int i = 1; i <= 31; i += 2) {
        int e = i;
        for (int j = 0; j < 15; j++) {
            m.mark[e] = true;
            e = (int)((2LL * e) % BCH::kZero);
        }
    }
    return m;
}

constexpr Roots15 MakeRoots15() {
    Roots15 r{};
    constexpr RootMarks m = MakeRootMarks();
    int n = 0;
    for (int e = 1; e < BCH::kZero && n < BCH::kParityBits; e++)
        if (m.mark[e]) r.v[n++] = e;
    return r;
}

constexpr Exp15 kExp15 = MakeExp15();
constexpr Roots15 kRoots15 = MakeRoots15();
}  // namespace

const int (&BCH::exp2IntConversionTable)[BCH::kFieldSize] = kExp15.v;
const int (&BCH::root)[BCH::kParityBits] = kRoots15.v;
const int BCH::pp[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};

BCH::BCH() {
    for (int i = 0; i < kFieldSize; i++) logTable[exp2IntConversionTable[i]] = i;

    // g(x) = product of (x + alpha^r) over the roots, in the log domain,
    // built in place in generator (the scratch is static: one object is
    // built at a time).
    static int next[kParityBits + 1];
    int* poly = generator;
    poly[0] = 0;  // the polynomial 1
    int deg = 0;
    for (int k = 0; k < kParityBits; k++) {
        const int factor[2] = {root[k], 0};  // alpha^r + x
        polyMult(poly, deg, factor, 1, next);
        deg++;
        std::memcpy(poly, next, sizeof(int) * (size_t)(deg + 1));
    }
    for (int i = 0; i <= kParityBits; i++) {
        if (poly[i] == 0) {
            generator[i] = 1;
        } else if (poly[i] == kZero) {
            generator[i] = 0;
        } else {
            std::printf("BCH constructor error!\n");
        }
    }
}

int BCH::add(int a, int b) const {
    if (a < 0 || a > kZero || b < 0 || b > kZero)
        ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, "BCH::add: not a field logarithm");
    return logTable[exp2IntConversionTable[a] ^ exp2IntConversionTable[b]];
}

int BCH::multiply(int a, int b) const {
    if (a < 0 || a > kZero || b < 0 || b > kZero)
        ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, "BCH::multiply: not a field logarithm");
    if (a == kZero || b == kZero) return kZero;
    return (a + b) % kZero;
}

void BCH::polyMult(const int* a, int degA, const int* b, int degB, int* product) {
    if (a == nullptr || b == nullptr || product == nullptr || degA < 0 || degB < 0)
        ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, "BCH::polyMult: bad polynomial");
    for (int k = 0; k <= degA + degB; k++) product[k] = kZero;
    for (int i = 0; i <= degA; i++)
        for (int j = 0; j <= degB; j++) product[i + j] = add(product[i + j], multiply(a[i], b[j]));
}

void BCH::findRemainderGF2(const int* dividend, int degree, const int* divisor, int divisorDegree,
                           int* remainder) {
    if (dividend == nullptr || divisor == nullptr || remainder == nullptr || degree < 0 ||
        divisorDegree < 1)
        ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, "BCH::findRemainderGF2: bad polynomial");
    const int d = divisorDegree;
    if (degree < d) {
        for (int i = 0; i < d; i++) remainder[i] = (i <= degree) ? dividend[i] : 0;
        return;
    }
    for (int i = 0; i < d; i++) remainder[i] = dividend[degree - d + 1 + i];
    for (int k = degree - d; k >= 0; k--) {
        const int out = remainder[d - 1];
        for (int i = d - 1; i > 0; i--) remainder[i] = remainder[i - 1];
        remainder[0] = dividend[k];
        if (out) {
            remainder[0] ^= 1;
            for (int i = 1; i < d; i++) remainder[i] ^= divisor[i];
        }
    }
}

void BCH::encode(int* message, int* remainder) {
    if (message == nullptr || remainder == nullptr)
        ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, "BCH::encode: no buffer");
    for (int i = 0; i < kParityBits; i++) message[i] = 0;
    findRemainderGF2(message, kMessageDegree, generator, kParityBits, remainder);
}

namespace {
// The boot-block encoder: the static code object and, derived from its
// generator, the eight-bytes-per-step tables. Data bytes enter least
// significant bit first, so the register keeps every byte lane
// bit-reversed; it holds R(x) * x^16 in 256 bits.
struct BootRomEncoder {
    BCH code;
    SlicedRemainder<4> s;
    BootRomEncoder() {
        u64 g[4] = {0, 0, 0, 0};
        for (int k = 0; k < BCH::kParityBits; k++)
            if (code.generator[k]) g[(k + 16) / 64] |= 1ull << ((k + 16) % 64);
        s.Build(g);
        s.ReverseLanes();
    }
};
}  // namespace

void CalBootRomEcc(const u8* data, u8* parity) {
    NeedBuffer(data, __LINE__, "CalBootRomEcc: no data buffer");
    NeedBuffer(parity, __LINE__, "CalBootRomEcc: no parity buffer");
    static const BootRomEncoder enc;  // static storage, built on the first call
    u64 r[4] = {0, 0, 0, 0};
    enc.s.Feed(r, data, 2080);
    // Byte lane L + 2 holds x^(8L) .. x^(8L+7), x^(8L) in bit 7.
    for (int i = 0; i < 30; i++) parity[i] = (u8)(r[(i + 2) / 8] >> (8 * ((i + 2) % 8)));
}
