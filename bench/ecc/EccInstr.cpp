// Fixed work for instruction counting under callgrind: every encoder and its
// bit-serial reference runs kRounds times over one page, each in a function
// of its own, so the inclusive cost of a function divided by
// kRounds * page bytes is the instructions per byte.
//   valgrind --tool=callgrind --callgrind-out-file=ecc.cg ./ecc_instr
//   callgrind_annotate --inclusive=yes ecc.cg | grep Count_
#include <cstdio>
#include <random>
#include <vector>

#include "EccReference.h"
#include "ecc/ecc.h"

namespace {
const int kRounds = 100;
u8 sink[64];
// A volatile store cannot be dropped, so encoders that return their result by value are really
// evaluated in each round.
volatile u32 vsink;
// main fills rsGen and gen15 before the first counted call; until then the coefficients are zero
// and the pointer is null.
u32 rsGen[8];
const int* gen15;

// Fixed data matters because the bit-serial field product branches on its operands; other bytes
// would give other counts.
std::vector<u8> Page(size_t n) {
    std::mt19937 rng(99);
    std::vector<u8> b(n);
    for (auto& x : b) x = (u8)rng();
    return b;
}
}  // namespace

// Without noinline a function called once could vanish into main and lose its own line in the
// profile. The asm barrier keeps the compiler from merging the identical rounds. The body is a
// macro argument, so a comma outside parentheses would split it.
#define COUNT(name, bytes, body)                                        \
    __attribute__((noinline)) void Count_##name(const u8* d) {          \
        for (int r = 0; r < kRounds; r++) {                             \
            body;                                                       \
            asm volatile("" ::: "memory");                              \
        }                                                               \
    }

// The bytes argument does not enter the expansion; it records the divisor. For calc_ecc that is
// 100 * 519 = 51900 bytes. The bch_compute_checks entry builds its codeparams in every round, so
// its count includes build_bch_encoder.
COUNT(EccGen3, 512, EccGen3(d, true))
COUNT(ECC_GenM_x16, 512, ECC_GenM(sink, d, 16))
COUNT(make_ecc_512byte, 512, vsink = (u32)make_ecc_512byte(d))
COUNT(NANDCalcSwEcc, 512, vsink = (u32)NANDCalcSwEcc(d, 512))
COUNT(Ref_Hamming512, 512, ref::Hamming512(d, sink))
COUNT(Compute256, 256, Compute256(d, sink))
COUNT(Ref_Hamming256, 256, ref::Hamming256(d, sink))
COUNT(make_ecc_3byte, 3, vsink = (u32)make_ecc_3byte(d))
COUNT(Ref_Hamming3, 3, vsink = (u32)ref::Hamming3(d))
COUNT(ECC_Monahans_6BYTE, 512, ECC_Monahans_6BYTE(d, sink, 2))
COUNT(Ref_SixByte, 512, ref::SixByte(d, sink))
COUNT(GenerateECCandCRC_512, 512, u32 e; GenerateECCandCRC_512(d, &e, sink); vsink = e)
COUNT(Ref_Crc16, 512, vsink = ref::Crc16(d, 512))
COUNT(bch_compute_checks, 512, codeparams cp; build_bch_encoder(&cp); bch_compute_checks(&cp, d, sink))
COUNT(Ref_Bch13t8, 512, ref::Bch13t8(d, sink))
COUNT(BCH_4bits_m13, 512, BCH_4bits_m13(d, sink, 512, 8))
COUNT(Ref_Bch13t4, 512, ref::Bch13t4(d, sink))
COUNT(CalBootRomEcc, 2080, CalBootRomEcc(d, sink))
COUNT(Ref_Bch15t16, 2080, ref::Bch15t16(gen15, d, sink))
COUNT(calc_ecc, 519, calc_ecc(d, sink))
COUNT(Ref_Rs9, 519, ref::Rs9(rsGen, d, sink))

int main() {
    static const u32 exps[8] = {36, 427, 227, 130, 112, 121, 209, 400};
    // ref::Rs9 multiplies by field elements, so the exponents are converted first.
    for (int i = 0; i < 8; i++) rsGen[i] = dec2gf[exps[i]];
    static BCH* code = new BCH();
    gen15 = code->generator;
    // As long as the largest input, that of the GF(2^15) code; the shorter codes read its
    // beginning.
    const auto p = Page(2080);
    // First calls build the lazily made tables outside the counted code.
    codeparams cp;
    build_bch_encoder(&cp);
    // This cp serves only the warm-up, as the counted function makes its own.
    bch_compute_checks(&cp, p.data(), sink);
    BCH_4bits_m13(p.data(), sink, 512, 8);
    CalBootRomEcc(p.data(), sink);
    Count_EccGen3(p.data());
    Count_ECC_GenM_x16(p.data());
    Count_make_ecc_512byte(p.data());
    Count_NANDCalcSwEcc(p.data());
    Count_Ref_Hamming512(p.data());
    Count_Compute256(p.data());
    Count_Ref_Hamming256(p.data());
    Count_make_ecc_3byte(p.data());
    Count_Ref_Hamming3(p.data());
    Count_ECC_Monahans_6BYTE(p.data());
    Count_Ref_SixByte(p.data());
    Count_GenerateECCandCRC_512(p.data());
    Count_Ref_Crc16(p.data());
    Count_bch_compute_checks(p.data());
    Count_Ref_Bch13t8(p.data());
    Count_BCH_4bits_m13(p.data());
    Count_Ref_Bch13t4(p.data());
    Count_CalBootRomEcc(p.data());
    Count_Ref_Bch15t16(p.data());
    // Reads the first 519 bytes of the page, but the parity goes to sink, so the input stays the
    // same for the reference after it.
    Count_calc_ecc(p.data());
    Count_Ref_Rs9(p.data());
    std::printf("done (%d rounds each)\n", kRounds);
    return 0;
}
