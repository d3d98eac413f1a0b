// A binary extension field GF(2^m) with its element, antilog and log
// tables, sized 2^m. The default primitive polynomial comes from a built-in
// table by degree; m = 2 .. 16 is accepted.
#pragma once

#include <vector>

#include "nand_types.h"

class BinaryGaloisField {
public:
    explicit BinaryGaloisField(int m);
    BinaryGaloisField(const BinaryGaloisField& other) = default;
    BinaryGaloisField& operator=(const BinaryGaloisField& other) = default;

    // Carry-less product of the low 16 bits of a with b, reduced modulo
    // the field polynomial.
    u32 Multiply(u32 a, u32 b) const;
    // generator^i, i taken modulo size - 1 (negative i included).
    u32 AlphaFromIndex(int i) const;
    // Index of the highest set bit; 0 for 0 and 1.
    static u32 Order(u32 v);

    u32 polynomial;             // bit i = coefficient of x^i
    u32 generator;              // the primitive element, 2 (x)
    u32 size;                   // 2^m
    std::vector<u16> elements;  // entry i = i
    std::vector<u16> antilog;   // entry i = generator^i
    std::vector<int> log;       // entry e = i with antilog[i] = e (e != 0)
};
