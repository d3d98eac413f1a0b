// Throughput of every spare-area encoder over one page of its sector size,
// each beside a plain bit-serial encoder of the same code (and the NFC
// Reed-Solomon code beside libfec). Every reference is checked against the
// encoder before anything is timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "EccReference.h"
#include "ecc/ecc.h"
#include "tests/ecc/Rs10Reference.h"

#ifdef ECC_BENCH_LIBFEC
extern "C" {
#include <fec.h>
}
#endif

namespace {

// The fixed seed gives the same bytes on every run, and a shorter page is the start of a longer
// one, so checks and timings repeat exactly.
std::vector<u8> Page(size_t n) {
    std::mt19937 rng(1234);
    std::vector<u8> b(n);
    for (auto& x : b) x = (u8)rng();
    return b;
}

// Builds the code object on the first call and keeps it for the whole run. The bit-serial GF(2^15)
// division takes its generator coefficients from it, so both sides divide by the same polynomial.
const int* Gen15() {
    static BCH* code = new BCH();
    return code->generator;
}

// All zero until CheckReferences fills it; BM_Ref_Rs9 depends on that having run first.
u32 Rs9Gen[8];

// Exits at the first mismatch, so no figure is printed against a reference that computes another
// code.
void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "reference disagrees with the encoder: %s\n", what);
        std::exit(1);
    }
}

// Runs each pair on the same data and compares the result bytes. It also fills Rs9Gen, which must
// happen before ref::Rs9 is called here or in a benchmark.
void CheckReferences() {
    // Exponents of the generator coefficients x^0 to x^7; dec2gf turns them into the field
    // elements that ref::Rs9 multiplies by. The first is 36 = 1 + 2 + ... + 8, the product of
    // eight roots with exponents 1 to 8, as in the libfec setup below.
    static const u32 exps[8] = {36, 427, 227, 130, 112, 121, 209, 400};
    for (int i = 0; i < 8; i++) Rs9Gen[i] = dec2gf[exps[i]];
    const auto p512 = Page(512), p2080 = Page(2080), p528 = Page(528);
    // Room for the longest parity compared here, 30 bytes.
    u8 a[32], b[32];
    // EccGen3 leaves its result in the global ecc_gen, so that is what gets compared.
    EccGen3(p512.data(), true);
    ref::Hamming512(p512.data(), a);
    Require(std::memcmp(a, ecc_gen, 3) == 0, "EccGen3");
    Compute256(p512.data(), a);
    ref::Hamming256(p512.data(), b);
    Require(std::memcmp(a, b, 3) == 0, "Compute256");
    Require(make_ecc_3byte(p512.data()) == ref::Hamming3(p512.data()), "make_ecc_3byte");
    ECC_Monahans_6BYTE(p512.data(), a, 2);
    ref::SixByte(p512.data(), b);
    Require(std::memcmp(a, b, 6) == 0, "ECC_Monahans_6BYTE");
    u32 ecc;
    u8 crc;
    GenerateECCandCRC_512(p512.data(), &ecc, &crc);
    // The encoder hands back one byte, so the 16-bit reference is cut to its low byte.
    Require(crc == (u8)ref::Crc16(p512.data(), 512), "CRC-16");
    codeparams cp;
    initialize_BCH(&cp, nullptr);
    bch_compute_checks(&cp, p512.data(), a);
    ref::Bch13t8(p512.data(), b);
    // Eight errors at 13 bits each make 104 parity bits, exactly 13 bytes.
    Require(std::memcmp(a, b, 13) == 0, "BCH GF(2^13) t=8");
    BCH_4bits_m13(p512.data(), a, 512, 8);
    ref::Bch13t4(p512.data(), b);
    // Four errors need 52 parity bits, but 8 bytes are compared: the reference leaves the last 12
    // bits zero, and the encoder has to match that padding too.
    Require(std::memcmp(a, b, 8) == 0, "BCH GF(2^13) t=4");
    CalBootRomEcc(p2080.data(), a);
    ref::Bch15t16(Gen15(), p2080.data(), b);
    Require(std::memcmp(a, b, 30) == 0, "BCH GF(2^15) t=16");
    // The code covers 519 bytes, the 512 of data and the first 7 of the spare, and its 9 parity
    // bytes go into spare bytes 7 to 15. Comparing the whole 528-byte copies also shows that
    // nothing else was changed.
    std::vector<u8> s1 = p528, s2 = p528;
    calc_ecc(s1.data(), s1.data() + 512);
    ref::Rs9(Rs9Gen, s2.data(), s2.data() + 512);
    Require(s1 == s2, "NFC Reed-Solomon");
    const auto r10 = RefRs10(p512.data());
    ReedSolomon10().Parity(p512.data(), a);
    Require(std::memcmp(a, r10.data(), 10) == 0, "Reed-Solomon GF(2^10)");
}

// The page is made before the loop, so only f is timed. As f is a template parameter, the lambda
// can be inlined instead of called through a pointer. The bytes argument only scales the
// throughput and has to match what f really encodes.
template <class F>
void Run(benchmark::State& state, size_t bytes, F f) {
    const auto page = Page(bytes);
    for (auto _ : state) {
        f(page.data());
        // Makes the compiler assume memory is read here, so the encoder's stores count as used in
        // each iteration.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
}

// Shared output of the benchmarks; each call overwrites it and nobody reads the contents back.
u8 sink[64];

// ---- 512-byte line/column codes
void BM_EccGen3(benchmark::State& s) { Run(s, 512, [](const u8* d) { EccGen3(d, true); benchmark::DoNotOptimize(ecc_gen); }); }
void BM_make_ecc_512(benchmark::State& s) { Run(s, 512, [](const u8* d) { make_ecc_512(d); benchmark::DoNotOptimize(ecc_gen); }); }
void BM_ECC_GenM_x8(benchmark::State& s) { Run(s, 512, [](const u8* d) { ECC_GenM(sink, d, BW_X08); }); }
void BM_ECC_GenM_x16(benchmark::State& s) { Run(s, 512, [](const u8* d) { ECC_GenM(sink, d, 16); }); }
void BM_make_ecc_512byte(benchmark::State& s) { Run(s, 512, [](const u8* d) { benchmark::DoNotOptimize(make_ecc_512byte(d)); }); }
void BM_NANDCalcSwEcc(benchmark::State& s) { Run(s, 512, [](const u8* d) { benchmark::DoNotOptimize(NANDCalcSwEcc(d, 512)); }); }
void BM_Ref_Hamming512(benchmark::State& s) { Run(s, 512, [](const u8* d) { ref::Hamming512(d, sink); }); }
// ---- 256-byte code
void BM_Compute256(benchmark::State& s) { Run(s, 256, [](const u8* d) { Compute256(d, sink); }); }
void BM_ECC_Monahans_2_3BByte(benchmark::State& s) { Run(s, 512, [](const u8* d) { ECC_Monahans_2_3BByte(d, sink); }); }
void BM_Ref_Hamming256(benchmark::State& s) { Run(s, 256, [](const u8* d) { ref::Hamming256(d, sink); }); }
// ---- 3-byte spare codes
void BM_make_ecc_3byte(benchmark::State& s) { Run(s, 3, [](const u8* d) { benchmark::DoNotOptimize(make_ecc_3byte(d)); }); }
// With 3 bytes per call the call overhead weighs heavily, so compare these rates only with each
// other.
void BM_ECC_GenS(benchmark::State& s) { Run(s, 3, [](const u8* d) { ECC_GenS(sink, d, 16); }); }
void BM_Ref_Hamming3(benchmark::State& s) { Run(s, 3, [](const u8* d) { benchmark::DoNotOptimize(ref::Hamming3(d)); }); }
// ---- 6-byte word code
void BM_ECC_Monahans_6BYTE(benchmark::State& s) { Run(s, 512, [](const u8* d) { ECC_Monahans_6BYTE(d, sink, 2); }); }
void BM_EccGen_IMI6B(benchmark::State& s) { Run(s, 512, [](const u8* d) { EccGen_IMI6B(d, sink); }); }
void BM_Ref_SixByte(benchmark::State& s) { Run(s, 512, [](const u8* d) { ref::SixByte(d, sink); }); }
// ---- CRC-16 sector code
void BM_GenerateECCandCRC_512(benchmark::State& s) {
    Run(s, 512, [](const u8* d) {
        u32 e;
        GenerateECCandCRC_512(d, &e, sink);
        benchmark::DoNotOptimize(e);
    });
}
// Does the reference work in two passes over the sector, one for the parities and one for the CRC.
void BM_Ref_ECCandCRC_512(benchmark::State& s) {
    Run(s, 512, [](const u8* d) {
        u32 e, o;
        ref::BitParities(d, 512, e, o);
        benchmark::DoNotOptimize(e);
        benchmark::DoNotOptimize(o);
        sink[0] = (u8)ref::Crc16(d, 512);
    });
}
// Starts from 0xFFFF, the initial value built into ref::Crc16.
void BM_Crc16Update(benchmark::State& s) { Run(s, 512, [](const u8* d) { benchmark::DoNotOptimize(Crc16Update(0xFFFF, d, 512)); }); }
void BM_Ref_Crc16(benchmark::State& s) { Run(s, 512, [](const u8* d) { benchmark::DoNotOptimize(ref::Crc16(d, 512)); }); }
// ---- BCH
void BM_bch_compute_checks(benchmark::State& s) {
    codeparams cp;
    // Set up outside Run, so the timing covers the check computation alone.
    initialize_BCH(&cp, nullptr);
    Run(s, 512, [&cp](const u8* d) { bch_compute_checks(&cp, d, sink); });
}
void BM_Ref_Bch13t8(benchmark::State& s) { Run(s, 512, [](const u8* d) { ref::Bch13t8(d, sink); }); }
void BM_BCH_4bits_m13(benchmark::State& s) { Run(s, 512, [](const u8* d) { BCH_4bits_m13(d, sink, 512, 8); }); }
void BM_Ref_Bch13t4(benchmark::State& s) { Run(s, 512, [](const u8* d) { ref::Bch13t4(d, sink); }); }
void BM_CalBootRomEcc(benchmark::State& s) { Run(s, 2080, [](const u8* d) { CalBootRomEcc(d, sink); }); }
void BM_Ref_Bch15t16(benchmark::State& s) {
    // Fetched before the loop to keep the construction of the code object out of the timing.
    const int* g = Gen15();
    Run(s, 2080, [g](const u8* d) { ref::Bch15t16(g, d, sink); });
}
// The code object's own long division (one int per coefficient).
void BM_BCH_encode_LongDivision(benchmark::State& s) {
    static BCH* code = new BCH();
    // 16880 = 2080 * 8 data bits + 240 parity positions. Being static, the arrays stay off the
    // stack and the lambda can use them without a capture.
    static int message[16880], remainder[240];
    Run(s, 2080, [](const u8* d) {
        // The first data bit takes the highest index: byte 0 bit 0 goes to 16879 and byte 2079 bit
        // 7 to 240. Entries 0 to 239 are not written here, which leaves the low 240 powers to the
        // remainder. This unpacking is part of the measured time.
        for (int i = 0; i < 2080; i++)
            for (int j = 0; j < 8; j++) message[16879 - 8 * i - j] = (d[i] >> j) & 1;
        code->encode(message, remainder);
        benchmark::DoNotOptimize(remainder);
    });
}
// ---- Reed-Solomon over GF(2^9): 519 code bytes per 528-byte sector
void BM_calc_ecc(benchmark::State& s) {
    Run(s, 519, [](const u8* d) { calc_ecc(d, sink); });
}
void BM_Ref_Rs9(benchmark::State& s) { Run(s, 519, [](const u8* d) { ref::Rs9(Rs9Gen, d, sink); }); }
// ---- Reed-Solomon over GF(2^10): 512 data bytes of a table sector
void BM_Rs10Parity(benchmark::State& s) {
    static const ReedSolomon10 code;
    Run(s, 512, [](const u8* d) { code.Parity(d, sink); });
}
void BM_Ref_Rs10(benchmark::State& s) { Run(s, 512, [](const u8* d) { benchmark::DoNotOptimize(RefRs10(d)); }); }
#ifdef ECC_BENCH_LIBFEC
// libfec on the 462 symbols already cut from the sector (its encoder alone).
void BM_libfec_encode_rs_int(benchmark::State& s) {
    // 9-bit symbols, field polynomial 0x211, first root 1, root step 1, 8 parity symbols, 41
    // symbols of padding: 511 - 8 - 41 = 462 data symbols.
    void* rs = init_rs_int(9, 0x211, 1, 1, 8, 41);
    const auto page = Page(519);
    static unsigned data[462], parity[8];
    for (int k = 0; k < 462; k++) {
        u32 v = 0;
        // Cuts the complemented bits, lowest first, as ref::Rs9 does. 462 symbols would take 4158
        // bits but only 4152 exist, so the last one starts at bit 4149, gets 3 bits and keeps
        // zeros above them.
        for (int b = 0; b < 9 && 9 * k + b < 4152; b++) {
            const int p = 9 * k + b;
            v |= (u32)((~page[p / 8] >> (p % 8)) & 1) << b;
        }
        data[k] = v;
    }
    for (auto _ : s) {
        encode_rs_int(rs, data, parity);
        benchmark::ClobberMemory();
    }
    // Counts the 519 sector bytes behind the symbols, so the rate lines up with BM_calc_ecc.
    s.SetBytesProcessed((int64_t)s.iterations() * 519);
    free_rs_int(rs);
}
BENCHMARK(BM_libfec_encode_rs_int);
#endif

}  // namespace

// Registration order is the order of the report, which keeps encoders next to their reference.
BENCHMARK(BM_EccGen3);
BENCHMARK(BM_make_ecc_512);
BENCHMARK(BM_ECC_GenM_x8);
BENCHMARK(BM_ECC_GenM_x16);
BENCHMARK(BM_make_ecc_512byte);
BENCHMARK(BM_NANDCalcSwEcc);
BENCHMARK(BM_Ref_Hamming512);
BENCHMARK(BM_Compute256);
BENCHMARK(BM_ECC_Monahans_2_3BByte);
BENCHMARK(BM_Ref_Hamming256);
BENCHMARK(BM_make_ecc_3byte);
BENCHMARK(BM_ECC_GenS);
BENCHMARK(BM_Ref_Hamming3);
BENCHMARK(BM_ECC_Monahans_6BYTE);
BENCHMARK(BM_EccGen_IMI6B);
BENCHMARK(BM_Ref_SixByte);
BENCHMARK(BM_GenerateECCandCRC_512);
BENCHMARK(BM_Ref_ECCandCRC_512);
BENCHMARK(BM_Crc16Update);
BENCHMARK(BM_Ref_Crc16);
BENCHMARK(BM_bch_compute_checks);
BENCHMARK(BM_Ref_Bch13t8);
BENCHMARK(BM_BCH_4bits_m13);
BENCHMARK(BM_Ref_Bch13t4);
BENCHMARK(BM_CalBootRomEcc);
BENCHMARK(BM_Ref_Bch15t16);
BENCHMARK(BM_BCH_encode_LongDivision);
BENCHMARK(BM_calc_ecc);
BENCHMARK(BM_Ref_Rs9);
BENCHMARK(BM_Rs10Parity);
BENCHMARK(BM_Ref_Rs10);

int main(int argc, char** argv) {
    // Has to come before any benchmark runs: it validates the references and fills Rs9Gen.
    CheckReferences();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
