// The 24-bit line/column code that file systems store beside block
// addresses and over halves of their management pages: a pure function of
// the bytes as they lie in memory (bit b of byte i has the bit address
// 8i + b; E_k and O_k are the XOR of the data bits whose address has bit k
// clear and set), as the other line/column codes (ecc/Hamming.h).
#pragma once

#include "nand_types.h"

// The code of n bytes (n = 4: two byte-index bits, otherwise seven) as a
// 32-bit value: column bits 16-21 and line bits 0-13, each address bit k
// giving the pair E_k (bit 2k of its part) and O_k (bit 2k + 1). Erased and
// zero data give 0. A null buffer is ERR_BAD_ARGUMENT.
u32 LineColumnEcc24(const u8* data, u32 n);
