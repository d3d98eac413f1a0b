// Independent RS10 parity for the tests: polynomial long division of
// d(x) x^8 over GF(2^10) (x^10 + x^3 + 1), written from the code's
// definition, not from the code under test.
#pragma once

#include <array>
#include <vector>

#include "nand_types.h"

inline u32 Gf10Mul(u32 a, u32 b) {
    u32 r = 0;
    for (int i = 0; i < 10; ++i)
        if ((b >> i) & 1) r ^= a << i;
    for (int i = 19; i >= 10; --i)
        if ((r >> i) & 1) r ^= 0x409u << (i - 10);
    return r;
}

// Parity bytes of 512 data bytes by long division of d(x) x^8 by
// g(x) = (x + a)(x + a^2)...(x + a^8), a = 2, packed LSB first.
inline std::array<u8, 10> RefRs10(const u8* data) {
    std::vector<u32> g = {1};
    u32 root = 1;
    for (int i = 1; i <= 8; ++i) {
        root = Gf10Mul(root, 2);
        std::vector<u32> n(g.size() + 1, 0);
        for (size_t k = 0; k < g.size(); ++k) {
            n[k + 1] ^= g[k];
            n[k] ^= Gf10Mul(g[k], root);
        }
        g = n;
    }
    std::vector<u32> c(520, 0);  // c[j] = coefficient of x^j
    for (int k = 0; k < 512; ++k) c[519 - k] = data[k];
    for (int j = 519; j >= 8; --j) {
        const u32 q = c[j];
        if (!q) continue;
        for (int m = 0; m <= 8; ++m) c[j - m] ^= Gf10Mul(q, g[8 - m]);
    }
    std::array<u8, 10> out{};
    for (int k = 0; k < 8; ++k)
        for (int n = 0; n < 10; ++n)
            if ((c[k] >> n) & 1) out[(10 * k + n) / 8] |= (u8)(1u << ((10 * k + n) % 8));
    return out;
}
