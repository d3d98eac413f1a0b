/*
 * Packs E/O parity pairs from one ParityEO pass into a single word, column pairs above line pairs.
 */
#include "ecc/LineColumn24.h"

#include "ecc/EccInternal.h"
#include "host_link/LM_Phapi.h"

u32 LineColumnEcc24(const u8* data, u32 n) {
    if (!data) ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, "ecc/LineColumn24.cpp", "LineColumnEcc24: null data");
    // Seven line bits can number 128 bytes, two bits only 4.
    const int lineBits = n > 4 ? 7 : 2;
    const ecc_detail::EOParity p = ecc_detail::ParityEO(data, n, 3 + lineBits);
    auto pairs = [&](int from, int count) {
        u32 v = 0;
        for (int j = 0; j < count; ++j) v |= (p.E(from + j) << (2 * j)) | (p.O(from + j) << (2 * j + 1));
        return v;
    };
    return (pairs(0, 3) << 16) | pairs(3, lineBits);
}
