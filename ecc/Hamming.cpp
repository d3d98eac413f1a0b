// Line/column parity codes of 512, 256 and 3 bytes and the 6-byte code over
// 16-bit words. All of them are built from the parities E_k / O_k of the
// input block (see EccInternal.h); only the placement of the bits differs.
#include "ecc/Hamming.h"

#include <cmath>
#include <cstring>

#include "ecc/EccInternal.h"
#include "host_link/LM_Phapi.h"

using ecc_detail::EOParity;
using ecc_detail::Parity64;
using ecc_detail::Parity8;
using ecc_detail::ParityEO;

static const char* const kFile = "ecc/Hamming.cpp";

u8 ecc_gen[3];
u8 imi_ecc_gen[16];

static inline void NeedBuffer(const void* p, u16 line, const char* what) {
    if (__builtin_expect(p == nullptr, 0)) ExcErrorMsg(ERR_BAD_ARGUMENT, line, kFile, what);
}

// Byte 0 / 1 / 2 of the EccGen3 layout (not complemented).
static void Layout3(const EOParity& p, u8* out, bool lowPairsEO) {
    const u32 b0 = lowPairsEO ? ((p.OE(6) << 6) | (p.OE(5) << 4) | (p.EO(4) << 2) | p.EO(3))
                              : ((p.OE(6) << 6) | (p.OE(5) << 4) | (p.OE(4) << 2) | p.OE(3));
    out[0] = (u8)b0;
    out[1] = (u8)((p.OE(10) << 6) | (p.OE(9) << 4) | (p.OE(8) << 2) | p.OE(7));
    out[2] = (u8)((p.OE(2) << 6) | (p.OE(1) << 4) | (p.OE(0) << 2) | p.OE(11));
}

void EccGen3(const u8* data, bool complement) {
    NeedBuffer(data, __LINE__, "EccGen3: no data buffer");
    u8 r[3];
    Layout3(ParityEO(data, 512, 12), r, false);
    for (int i = 0; i < 3; i++) ecc_gen[i] = complement ? (u8)~r[i] : r[i];
}

void EccGen_S(const u8* data, u8* out) {
    NeedBuffer(data, __LINE__, "EccGen_S: no data buffer");
    NeedBuffer(out, __LINE__, "EccGen_S: no output buffer");
    u8 r[3];
    Layout3(ParityEO(data, 512, 12), r, false);
    for (int i = 0; i < 3; i++) out[i] = (u8)~r[i];
}

void GetECC4Byte(const u8* data, u8* out) {
    NeedBuffer(data, __LINE__, "GetECC4Byte: no data buffer");
    NeedBuffer(out, __LINE__, "GetECC4Byte: no output buffer");
    // Two more address bits than the 512 bytes use: their O parities are 0,
    // their E parities the parity of the whole block.
    const EOParity p = ParityEO(data, 512, 14);
    u8 r[3];
    Layout3(p, r, false);
    for (int i = 0; i < 3; i++) out[i] = (u8)~r[i];
    out[3] = (u8)((~((p.OE(13) << 2) | p.OE(12)) & 0xFu) << 4);
}

void make_ecc_512(const u8* data) {
    NeedBuffer(data, __LINE__, "make_ecc_512: no data buffer");
    Layout3(ParityEO(data, 512, 12), ecc_gen, true);
}

void ECC_GenM(u8* out, const void* data, u8 busWidth) {
    NeedBuffer(out, __LINE__, "ECC_GenM: no output buffer");
    NeedBuffer(data, __LINE__, "ECC_GenM: no data buffer");
    const EOParity p = ParityEO(static_cast<const u8*>(data), 512, 12);
    u8 r[3];
    if (busWidth == BW_X08) {
        Layout3(p, r, true);
    } else {
        // 16-bit bus: k = 3 tells the high (even-address) byte of a word
        // from the low one, k = 4 .. 11 are the word-index bits.
        r[0] = (u8)((p.OE(7) << 6) | (p.OE(6) << 4) | (p.OE(5) << 2) | p.EO(4));
        r[1] = (u8)((p.OE(11) << 6) | (p.OE(10) << 4) | (p.OE(9) << 2) | p.OE(8));
        r[2] = (u8)((p.EO(3) << 6) | (p.OE(2) << 4) | (p.OE(1) << 2) | p.OE(0));
    }
    for (int i = 0; i < 3; i++) out[i] = (u8)~r[i];
}

void GetECC(const u8* data, u8* out) {
    NeedBuffer(data, __LINE__, "GetECC: no data buffer");
    NeedBuffer(out, __LINE__, "GetECC: no output buffer");
    // Bit b of little-endian word j is bit b % 8 of byte 4j + b / 8, whose
    // bit address is 32j + b: address bits 0 to 4 number the bit inside the
    // word, bits 5 to 11 the word.
    const EOParity p = ParityEO(data, 512, 12);
    const u32 r0 = (p.OE(9) << 6) | (p.OE(8) << 4) | (p.OE(7) << 2) | p.OE(6);
    const u32 r1 = (p.OE(1) << 6) | (p.OE(0) << 4) | (p.OE(11) << 2) | p.OE(10);
    const u32 r2 = (p.OE(5) << 6) | (p.OE(4) << 4) | (p.OE(3) << 2) | p.OE(2);
    out[0] = (u8)~r0;
    out[1] = (u8)~r1;
    out[2] = (u8)~r2;
}

// The 3-byte spare code, uncomplemented, as the ten bits "O3 E3 O2 E2 O1 E1
// O0 E0 O4 E4" (bit 9 first). Each pair "O_k E_k" is 3*O_k ^ t, t the block
// parity, so a byte table over the column XOR c gives the pairs of k = 0 .. 2
// with t spread over every E position; bit 15 of an entry is the parity of
// its byte, which gives O3 (byte 1) and O4 (byte 2).
namespace {
struct SmallCodeTable {
    u16 v[256];
};

constexpr SmallCodeTable MakeSmallCodeTable() {
    SmallCodeTable t{};
    for (u32 c = 0; c < 256; c++) {
        u32 p = 0;
        for (u32 x = c; x; x >>= 1) p ^= x & 1u;
        u32 o[3] = {0, 0, 0};
        for (u32 b = 0; b < 8; b++)
            if ((c >> b) & 1u)
                for (u32 k = 0; k < 3; k++) o[k] ^= (b >> k) & 1u;
        const u32 v = (3u * o[2] << 6) | (3u * o[1] << 4) | (3u * o[0] << 2);
        t.v[c] = (u16)((v ^ (p * 0x155u)) | (p << 15));
    }
    return t;
}

constexpr SmallCodeTable kSmall = MakeSmallCodeTable();
}  // namespace

static inline u32 SmallCode(const u8* in) {
    const u32 c = (u32)in[0] ^ in[1] ^ in[2];
    const u32 o3 = kSmall.v[in[1]] >> 15, o4 = kSmall.v[in[2]] >> 15;
    return ((u32)kSmall.v[c] & 0x3FFu) ^ (o3 * 0x300u) ^ (o4 * 3u);
}

void ECC_GenS(u8* out, const u8* in, u8 busWidth) {
    NeedBuffer(out, __LINE__, "ECC_GenS: no output buffer");
    NeedBuffer(in, __LINE__, "ECC_GenS: no input buffer");
    const u32 v = SmallCode(in);
    u32 b0, b1;
    if (busWidth == BW_X08) {
        // pairs 1, 0, 4, 3 | pair 2
        b0 = (((v >> 4) & 3u) << 6) | (((v >> 2) & 3u) << 4) | ((v & 3u) << 2) | ((v >> 8) & 3u);
        b1 = (v >> 6) & 3u;
    } else {
        // pairs 2, 1, 0, 4 | pair 3
        b0 = v & 0xFFu;
        b1 = v >> 8;
    }
    out[0] = (u8)~b0;
    out[1] = (u8)(0xFC | (~b1 & 3u));
}

int make_ecc_3byte(const u8* in) {
    NeedBuffer(in, __LINE__, "make_ecc_3byte: no input buffer");
    return (int)(~SmallCode(in) & 0x3FFu);
}

int make_ecc_512byte(const u8* data) {
    NeedBuffer(data, __LINE__, "make_ecc_512byte: no data buffer");
    const EOParity p = ParityEO(data, 512, 12);
    const u32 hi = (p.OE(3) << 6) | (p.OE(2) << 4) | (p.OE(1) << 2) | p.OE(0);
    const u32 mid = (p.OE(11) << 6) | (p.OE(10) << 4) | (p.OE(9) << 2) | p.OE(8);
    const u32 lo = (p.OE(7) << 6) | (p.OE(6) << 4) | (p.OE(5) << 2) | p.OE(4);
    return (int)(~((hi << 16) | (mid << 8) | lo) & 0xFFFFFFu);
}

int NANDCalcSwEcc(const u8* data, u32 count) {
    NeedBuffer(data, __LINE__, "NANDCalcSwEcc: no data buffer");
    if (count > 512) ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, "NANDCalcSwEcc: more than 512 bytes");
    const EOParity p = ParityEO(data, count, 12);
    return (int)(p.o | (p.e << 12));
}

int NANDCorrectSwEcc(u8* data, u32 count, u32 stored) {
    const u32 syndrome = ((u32)NANDCalcSwEcc(data, count) ^ stored) & 0xFFFFFFu;
    if (syndrome == 0) return LC_CLEAN;
    const u32 o = syndrome & 0xFFFu, e = syndrome >> 12;
    // One wrong data bit flips, for each address bit k, either O_k (bit k
    // set) or E_k (bit k clear): the O half of the syndrome is its address.
    if ((o ^ e) == 0xFFFu) {
        if (o >= 8 * count) return LC_UNCORRECTABLE;
        data[o >> 3] ^= (u8)(1u << (o & 7));
        return LC_DATA_CORRECTED;
    }
    if ((syndrome & (syndrome - 1)) == 0) return LC_CODE_ERROR;
    return LC_UNCORRECTABLE;
}

namespace {
// A syndrome of line/column pairs (O_k, E_k), each pair at bit pos[k] (E)
// and pos[k] + 1 (O): a single wrong data bit flips exactly one of each pair,
// and the O bits spell its address. Answers the address, or -1 when the
// syndrome is no single data bit.
int SingleBitAddress(u32 syndrome, const u8* pos, int pairs) {
    int address = 0;
    for (int k = 0; k < pairs; ++k) {
        const u32 pair = (syndrome >> pos[k]) & 3u;
        if (pair == 0 || pair == 3) return -1;
        if (pair == 2) address |= 1 << k;
    }
    return address;
}

int CorrectWithSyndrome(u8* data, u32 syndrome, const u8* pos, int pairs, u32 bits) {
    if (syndrome == 0) return LC_CLEAN;
    const int a = SingleBitAddress(syndrome, pos, pairs);
    if (a >= 0 && (u32)a < bits) {
        data[a >> 3] ^= (u8)(1u << (a & 7));
        return LC_DATA_CORRECTED;
    }
    if ((syndrome & (syndrome - 1)) == 0) return LC_CODE_ERROR;
    return LC_UNCORRECTABLE;
}
}  // namespace

int correct_ecc_512byte(u8* data, int stored) {
    // Pairs 0-3 in bits 16-23, 4-7 in bits 0-7, 8-11 in bits 8-15.
    static const u8 kPos[12] = {16, 18, 20, 22, 0, 2, 4, 6, 8, 10, 12, 14};
    const u32 syndrome = ((u32)make_ecc_512byte(data) ^ (u32)stored) & 0xFFFFFFu;
    return CorrectWithSyndrome(data, syndrome, kPos, 12, 4096);
}

int correct_ecc_3byte(u8* in, int stored) {
    // "O3 E3 O2 E2 O1 E1 O0 E0 O4 E4", bit 9 first.
    static const u8 kPos[5] = {2, 4, 6, 8, 0};
    const u32 syndrome = ((u32)make_ecc_3byte(in) ^ (u32)stored) & 0x3FFu;
    return CorrectWithSyndrome(in, syndrome, kPos, 5, 24);
}

static void Layout256(const EOParity& p, u8* out) {
    out[0] = (u8)~((p.OE(10) << 6) | (p.OE(9) << 4) | (p.OE(8) << 2) | p.OE(7));
    out[1] = (u8)~((p.OE(6) << 6) | (p.OE(5) << 4) | (p.OE(4) << 2) | p.OE(3));
    out[2] = (u8)(~((p.OE(2) << 6) | (p.OE(1) << 4) | (p.OE(0) << 2)) | 3u);
}

void Compute256(const u8* data, u8* out) {
    NeedBuffer(data, __LINE__, "Compute256: no data buffer");
    NeedBuffer(out, __LINE__, "Compute256: no output buffer");
    Layout256(ParityEO(data, 256, 11), out);
}

void Parity22_256(const u8* data, u8* out) {
    NeedBuffer(data, __LINE__, "Parity22_256: no data buffer");
    NeedBuffer(out, __LINE__, "Parity22_256: no output buffer");
    const EOParity p = ParityEO(data, 256, 11);
    out[0] = (u8)p.o;
    out[1] = (u8)(p.o >> 8);
    out[2] = (u8)p.e;
    out[3] = (u8)(p.e >> 8);
}

void ECC_Monahans_2_3BByte(const u8* data, u8* out) {
    NeedBuffer(data, __LINE__, "ECC_Monahans_2_3BByte: no data buffer");
    NeedBuffer(out, __LINE__, "ECC_Monahans_2_3BByte: no output buffer");
    for (int h = 0; h < 2; h++) {
        // Exchanging the bytes of every pair flips byte-address bit 0, which
        // only exchanges E3 and O3 of the half as it lies in memory.
        EOParity p = ParityEO(data + 256 * h, 256, 11);
        const u32 e3 = p.E(3), o3 = p.O(3);
        p.e = (p.e & ~8u) | (o3 << 3);
        p.o = (p.o & ~8u) | (e3 << 3);
        Layout256(p, out + 3 * h);
    }
}

void Byte256Swap(u8* data) {
    NeedBuffer(data, __LINE__, "Byte256Swap: no data buffer");
    for (int m = 0; m < 128; m++) {
        const u8 t = data[2 * m];
        data[2 * m] = data[2 * m + 1];
        data[2 * m + 1] = t;
    }
}

// The two interleaved codes (even and odd word bits) of 256 words given by
// the parities of each code's 11-bit addresses m = 8a + j/2.
struct SixByteParity {
    u32 e[2];
    u32 o[2];
};

static void Pack6(const SixByteParity& p, u8* out) {
    std::memset(out, 0, 6);
    for (int c = 0; c < 2; c++) {
        const u32 v = (p.e[c] & 0x7FFu) | ((p.o[c] & 0x7FFu) << 11);
        for (int q = 0; q < 22; q++)
            if ((v >> q) & 1u) out[q / 4] |= (u8)(1u << (2 * (q % 4) + c));
    }
}

// data: 512 bytes; hiIsEven: the byte at the even address of each pair is
// the word's high byte (big-endian word formation).
static SixByteParity SixByteCodes(const u8* data, bool hiIsEven) {
    const u64 kEven = 0x5555555555555555ull;
    // Chunk c of eight bytes holds words 4c .. 4c+3: the chunk index gives
    // word-index bits 2 and up.
    u64 x[7] = {0, 0, 0, 0, 0, 0, 0};
    int levels;
    const u64 col = ecc_detail::FoldChunks(data, 64, x, levels);
    u32 lp[2] = {0, 0};
    for (int q = 0; q < levels; q++) {
        lp[0] |= Parity64(x[q] & kEven) << (2 + q);
        lp[1] |= Parity64(x[q] & ~kEven) << (2 + q);
    }
    u8 lane[8];
    std::memcpy(lane, &col, 8);
    const u32 evenBytes = (u32)lane[0] ^ lane[2] ^ lane[4] ^ lane[6];
    const u32 oddBytes = (u32)lane[1] ^ lane[3] ^ lane[5] ^ lane[7];
    const u32 all = evenBytes ^ oddBytes;
    const u32 q1 = (u32)lane[2] ^ lane[3] ^ lane[6] ^ lane[7];  // words with index bit 0
    const u32 q2 = (u32)lane[4] ^ lane[5] ^ lane[6] ^ lane[7];  // words with index bit 1
    const u32 hi = hiIsEven ? evenBytes : oddBytes;
    SixByteParity r;
    for (int c = 0; c < 2; c++) {
        // Code c takes byte bits c, c+2, c+4, c+6; its in-byte address is
        // (bit - c) / 2, and the high byte adds 4.
        const u32 bits = 0x55u << c;
        u32 o = Parity8(all & (0x44u << c)) | (Parity8(all & (0x50u << c)) << 1) |
                (Parity8(hi & bits) << 2);
        const u32 low = Parity8(q1 & bits) | (Parity8(q2 & bits) << 1);
        o |= (lp[c] | low) << 3;
        o &= 0x7FFu;
        const u32 total = Parity8(all & bits);
        r.o[c] = o;
        r.e[c] = ((0u - total) & 0x7FFu) ^ o;
    }
    return r;
}

void ECC_Monahans_6BYTE(const u8* data, u8* out, u8 type) {
    NeedBuffer(data, __LINE__, "ECC_Monahans_6BYTE: no data buffer");
    NeedBuffer(out, __LINE__, "ECC_Monahans_6BYTE: no output buffer");
    if (type != 1 && type != 2)
        ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, "ECC_Monahans_6BYTE: word type must be 1 or 2");
    Pack6(SixByteCodes(data, type == 2), out);
}

void parity_code(u8 value, int* out) {
    NeedBuffer(out, __LINE__, "parity_code: no output buffer");
    for (int i = 0; i < 8; i++) out[i] = (value >> i) & 1;
    out[8] = (int)Parity8(value);
}

void stream_split(const void* words, u8* odd, u8* even) {
    NeedBuffer(words, __LINE__, "stream_split: no word buffer");
    NeedBuffer(odd, __LINE__, "stream_split: no odd stream buffer");
    NeedBuffer(even, __LINE__, "stream_split: no even stream buffer");
    const u8* b = static_cast<const u8*>(words);
    // Gathers every second bit of a 16-bit value into one byte.
    auto gather = [](u32 x) {
        x &= 0x5555;
        x = (x | (x >> 1)) & 0x3333;
        x = (x | (x >> 2)) & 0x0F0F;
        x = (x | (x >> 4)) & 0x00FF;
        return (u8)x;
    };
    for (int i = 0; i < 256; i++) {
        const u32 v = GetLE16(b + 2 * i);
        odd[i] = gather(v >> 1);
        even[i] = gather(v);
    }
}

void yaffs_ECCCalculate(const u8* odd, const u8* even, u8* out) {
    NeedBuffer(odd, __LINE__, "yaffs_ECCCalculate: no odd stream");
    NeedBuffer(even, __LINE__, "yaffs_ECCCalculate: no even stream");
    NeedBuffer(out, __LINE__, "yaffs_ECCCalculate: no output buffer");
    // Each stream is a 256-byte block of the classic code; its 11-bit bit
    // addresses are the addresses m of the interleaved word code.
    const EOParity pe = ParityEO(even, 256, 11);
    const EOParity po = ParityEO(odd, 256, 11);
    SixByteParity p;
    p.e[0] = pe.e;
    p.o[0] = pe.o;
    p.e[1] = po.e;
    p.o[1] = po.o;
    u8 six[6];
    Pack6(p, six);
    std::memset(out, 0xFF, 16);
    for (int i = 0; i < 3; i++) {
        out[8 + 2 * i] = six[2 * i + 1];
        out[9 + 2 * i] = six[2 * i];
    }
}

void EccGen_IMI6B(const void* words, u8* out) {
    NeedBuffer(words, __LINE__, "EccGen_IMI6B: no word buffer");
    NeedBuffer(out, __LINE__, "EccGen_IMI6B: no output buffer");
    // The odd-bit and even-bit streams of the little-endian words are the
    // two interleaved codes of the 6-byte code with little-endian words.
    u8 six[6];
    Pack6(SixByteCodes(static_cast<const u8*>(words), false), six);
    std::memset(out, 0xFF, 16);
    for (int i = 0; i < 3; i++) {
        out[8 + 2 * i] = six[2 * i + 1];
        out[9 + 2 * i] = six[2 * i];
    }
}

int CalcBitWiseParity(u8 value, u8 mask) { return (int)Parity8((u32)(value & mask)); }

int CalcRowParityBits(const u8* data, bool fromStart, double run) {
    NeedBuffer(data, __LINE__, "CalcRowParityBits: no data buffer");
    if (!(run >= 1.0 && run <= 512.0) || run != std::floor(run))
        ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, "CalcRowParityBits: run must be a whole number of 1 to 512 bytes");
    const u32 r = (u32)run;
    u32 x = 0;
    for (u32 start = fromStart ? 0 : r; start < 512; start += 2 * r)
        for (u32 i = start; i < start + r && i < 512; i++) x ^= data[i];
    return (int)(x & 1u);
}

double Log2(double x) { return x; }

u8 Hamming13_8Parity(u8 d) {
    static const u8 kMasks[5] = {0x6C, 0xB6, 0xE3, 0x99, 0x5F};
    u8 p = 0;
    for (u32 i = 0; i < 5; ++i) p |= (u8)(Parity8((u32)(d & kMasks[i])) << i);
    return p;
}
