// Arguments a code cannot take are reported to the host as class 39 with a
// message naming the code, before anything is written.
#include <gtest/gtest.h>

#include <functional>

#include "ecc/ecc.h"
#include "sim/SimHost.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/LmTestEnv.h"

class EccBadArgument : public LmTestEnv {};

TEST_F(EccBadArgument, ReportedAsClass39) {
    static u8 buf[2100], out[32];
    static codeparams blank;
    struct Row {
        const char* text;  // expected at the start of the message
        std::function<void()> call;
    };
    const std::vector<Row> rows = {
        {"NANDCalcSwEcc", [] { NANDCalcSwEcc(buf, 513); }},
        {"NANDCalcSwEcc", [] { NANDCalcSwEcc(nullptr, 16); }},
        {"EccGen3", [] { EccGen3(nullptr, true); }},
        {"ECC_GenM", [] { ECC_GenM(out, nullptr, 8); }},
        {"ECC_Monahans_6BYTE", [] { ECC_Monahans_6BYTE(buf, out, 0); }},
        {"ECC_Monahans_6BYTE", [] { ECC_Monahans_6BYTE(buf, out, 3); }},
        {"GetECC", [] { GetECC(nullptr, out); }},
        {"GetECC", [] { GetECC(buf, nullptr); }},
        {"Compute256", [] { Compute256(buf, nullptr); }},
        {"CalcRowParityBits", [] { CalcRowParityBits(buf, true, 0.0); }},
        {"CalcRowParityBits", [] { CalcRowParityBits(buf, true, 1.5); }},
        {"BCH_4bits_m13", [] { BCH_4bits_m13(buf, out, -2, 8); }},
        {"BCH_4bits_m13", [] { BCH_4bits_m13(buf, out, 512, -1); }},
        {"BCH_4bits_m13", [] { BCH_4bits_m13(nullptr, out, 512, 8); }},
        {"bch_compute_checks", [] { bch_compute_checks(&blank, buf, out); }},
        {"nand_calculate_ecc_BRCM_bch", [] { nand_calculate_ecc_BRCM_bch(buf, out, 13, 4224, 4172, 4, 521, 7); }},
        {"nand_calculate_ecc_BRCM_bch", [] { nand_calculate_ecc_BRCM_bch(buf, out, 14, 4224, 4168, 4, 512, 7); }},
        {"nand_calculate_ecc_BRCM_bch", [] { nand_calculate_ecc_BRCM_bch(nullptr, out, 14, 4224, 4168, 4, 521, 7); }},
        {"build_bch_encoder", [] { build_bch_encoder(nullptr); }},
        {"shift_chunkarray_left_limited", [] { shift_chunkarray_left_limited(buf, 8, out, 16); }},
        {"shift_chunkarray_left_limited", [] { shift_chunkarray_left_limited(buf, -1, out, 16); }},
        {"shift_chunkarray_left", [] { shift_chunkarray_left(buf, 1, out, -8); }},
        {"xor_chunks_n", [] { xor_chunks_n(buf, nullptr, out, 8); }},
        {"CalBootRomEcc", [] { CalBootRomEcc(buf, nullptr); }},
        {"calc_ecc", [] { calc_ecc(nullptr, out); }},
        {"calc_spare", [] { calc_spare(false, 5, reinterpret_cast<const u32*>(out), buf); }},
        {"calc_spare", [] { calc_spare(false, -1, reinterpret_cast<const u32*>(out), buf); }},
        {"BinaryGaloisField", [] { BinaryGaloisField f(17); }},
        {"BinaryGaloisField", [] { BinaryGaloisField f(1); }},
        {"GenerateECCandCRC_512", [] { GenerateECCandCRC_512(buf, nullptr, out); }},
        {"Crc16Update", [] { Crc16Update(0xFFFF, nullptr, 4); }},
    };
    for (const auto& row : rows) {
        for (auto& b : out) b = 0xA5;
        SCOPED_TRACE(row.text);
        EXPECT_HOST_ERROR_THAT(row.call(), ERR_BAD_ARGUMENT, ::testing::StartsWith(row.text));
        ASSERT_FALSE(host.errors.empty());
        EXPECT_THAT(host.errors.back().file, ::testing::StartsWith("ecc/"));
        for (auto b : out) ASSERT_EQ(b, 0xA5) << row.text << ": output written before the error";
    }
    EXPECT_EQ(host.errors.size(), rows.size());
}

// The code object's log-domain helpers refuse values outside the field.
TEST_F(EccBadArgument, LogDomainRangeChecked) {
    static BCH code;
    EXPECT_THROW(code.add(-1, 0), HostError);
    EXPECT_THROW(code.multiply(0, 32768), HostError);
    int r[4];
    EXPECT_THROW(code.findRemainderGF2(r, 3, r, 0, r), HostError);
}
