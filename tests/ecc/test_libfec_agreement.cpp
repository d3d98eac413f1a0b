// The NFC v2 sector code agrees with Debian's libfec Reed-Solomon encoder
// set up for the same field polynomial, roots and shortened length.
#include <gtest/gtest.h>

extern "C" {
#include <fec.h>
}

#include "EccOracle.h"
#include "ReedSolomonSymbols.h"
#include "ecc/ReedSolomon.h"

TEST(NfcSectorCodeLibfec, AgreesOnRandomSectors) {
    // GF(2^9), x^9 + x^4 + 1, roots alpha^1 .. alpha^8, 511 - 8 - 41 = 462
    // data symbols.
    void* rs = init_rs_int(9, 0x211, 1, 1, 8, 41);
    ASSERT_NE(rs, nullptr);
    for (unsigned seed = 0; seed < 40; seed++) {
        oracle::Bytes s = oracle::RandomBytes(528, 500 + seed);
        if (seed == 0) s.assign(528, 0x00);
        calc_ecc(s.data(), s.data() + 512);
        const rs9::Symbols sym = rs9::FromSector(s);
        unsigned int data[462], parity[8];
        for (int i = 0; i < 462; i++) data[i] = sym.message[i];
        encode_rs_int(rs, data, parity);
        for (int i = 0; i < 8; i++) ASSERT_EQ(parity[i], sym.parity[7 - i]) << "seed " << seed << " symbol " << i;
    }
    free_rs_int(rs);
}
