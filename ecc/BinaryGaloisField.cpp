// GF(2^m) with tables for the Reed-Solomon codes built on it.
#include "ecc/BinaryGaloisField.h"

#include "host_link/LM_Phapi.h"

static const char* const kFile = "ecc/BinaryGaloisField.cpp";

// Default primitive polynomials by field degree.
static const u32 kDefaultPolynomial[17] = {0,     0,     0x7,   0xB,    0x13,   0x25,
                                           0x43,  0x89,  0x11D, 0x211,  0x409,  0x805,
                                           0x1053, 0x201B, 0x4443, 0x8003, 0x1100B};

BinaryGaloisField::BinaryGaloisField(int m) {
    if (m < 2 || m > 16)
        ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, "BinaryGaloisField: field degree must be 2 to 16");
    polynomial = kDefaultPolynomial[m];
    generator = 2;
    size = 1u << m;
    elements.resize(size);
    antilog.resize(size);
    log.assign(size, 0);
    for (u32 i = 0; i < size; i++) elements[i] = (u16)i;
    antilog[0] = 1;
    log[0] = 1;  // placeholder: zero has no logarithm
    for (u32 i = 1; i < size; i++) {
        antilog[i] = (u16)Multiply(antilog[i - 1], generator);
        log[antilog[i]] = (int)i;
    }
}

u32 BinaryGaloisField::Order(u32 v) {
    u32 d = 0;
    while (v >>= 1) d++;
    return d;
}

u32 BinaryGaloisField::Multiply(u32 a, u32 b) const {
    u32 r = 0;
    for (int i = 0; i < 16; i++)
        if ((a >> i) & 1u) r ^= b << i;
    const u32 d = Order(polynomial);
    if (Order(r) >= d) {
        for (int i = (int)Order(r); i >= (int)d; i--)
            if ((r >> i) & 1u) r ^= polynomial << (i - (int)d);
    }
    return r;
}

u32 BinaryGaloisField::AlphaFromIndex(int i) const {
    const int n = (int)size - 1;
    int e = i % n;
    if (e < 0) e += n;
    return antilog[(u32)e];
}
