// An independent reader of scheme 249's table page: the physical page
// rearranged back to its logical page (four records of 512 main bytes and
// 8 code bytes, then logical bytes 2080..2111), the signature, the version,
// the entries and the BCH-4 codes from the generator.
#pragma once

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "nand_types.h"
#include "tests/ecc/EccOracle.h"
#include "tests/support/ByteOrder.h"

namespace mbbs_test {

// The BCH-4 code of 512 bytes from the generator: x^52 m(x) mod g(x), the
// 52 bits from bit 7 of byte 0, the rest of the 8 bytes zero.
inline std::vector<u8> RefBch4(const u8* d) {
    static const oracle::Field f(13, 0x2E91);
    static const oracle::Poly g = oracle::BchGenerator(f, 4);
    std::vector<u8> bits = oracle::MsbBits(d, 512, 4096);
    bits.resize(4096 + 52, 0);
    const auto r = oracle::Gf2Mod(bits, g);
    std::vector<u8> out(8, 0);
    for (u32 i = 0; i < 52; ++i)
        if (r[51 - i]) out[i / 8] |= (u8)(0x80 >> (i % 8));
    return out;
}

struct LogicalTable {
    std::string signature;
    u8 version = 0;
    std::set<u32> bad;
    bool codesOk = false;
    bool restFF = false;  // entries past the device and the free spare bytes
};
// The logical page of a physical page as programmed, and back (a 16-bit
// part's byte pairs swapped on the device).
inline std::vector<u8> ToLogical(std::vector<u8> phys, bool x16) {
    if (x16)
        SwapBytePairs(phys);
    std::vector<u8> log(2112, 0xFF);
    for (u32 k = 0; k < 4; ++k) {
        std::copy_n(phys.begin() + 520 * k, 512, log.begin() + 512 * k);
        std::copy_n(phys.begin() + 520 * k + 512, 8, log.begin() + 2048 + 8 * k);
    }
    std::copy(phys.begin() + 2080, phys.begin() + 2112, log.begin() + 2080);
    return log;
}
inline std::vector<u8> ToPhysical(const std::vector<u8>& log, bool x16) {
    std::vector<u8> phys(2112, 0xFF);
    for (u32 k = 0; k < 4; ++k) {
        std::copy_n(log.begin() + 512 * k, 512, phys.begin() + 520 * k);
        std::copy_n(log.begin() + 2048 + 8 * k, 8, phys.begin() + 520 * k + 512);
    }
    std::copy(log.begin() + 2080, log.begin() + 2112, phys.begin() + 2080);
    if (x16)
        SwapBytePairs(phys);
    return phys;
}
// The four BCH-4 codes of a logical page recomputed.
inline void SealLogical(std::vector<u8>& log) {
    for (u32 k = 0; k < 4; ++k) {
        const std::vector<u8> c = RefBch4(&log[512 * k]);
        std::copy(c.begin(), c.end(), log.begin() + 2048 + 8 * k);
    }
}

inline LogicalTable Decode(const std::vector<u8>& phys, bool x16, u32 D) {
    const std::vector<u8> log = ToLogical(phys, x16);
    LogicalTable t;
    t.signature.assign(log.begin() + 2104, log.begin() + 2108);
    t.version = log[2108];
    for (u32 b = 0; b < D; ++b)
        if (((log[b / 4] >> (2 * (b % 4))) & 3) == 0) t.bad.insert(b);
    t.codesOk = true;
    for (u32 k = 0; k < 4; ++k)
        if (RefBch4(&log[512 * k]) != std::vector<u8>(log.begin() + 2048 + 8 * k, log.begin() + 2056 + 8 * k))
            t.codesOk = false;
    t.restFF = true;
    for (u32 i = D / 4; i < 2048; ++i) t.restFF = t.restFF && log[i] == 0xFF;
    for (u32 i = 2080; i < 2112; ++i)
        if (i < 2104 || i > 2108) t.restFF = t.restFF && log[i] == 0xFF;
    return t;
}

}  // namespace mbbs_test
