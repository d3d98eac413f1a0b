// Reader of the Skip Avaya boot directory page, written from the format:
// magic, count and nine entries (offset, size, extent, 16-byte name), 32-bit
// fields least significant byte first; spare bytes 1-2 85 19 and in each
// quarter the 13 BCH parity bytes (GF(2^13), t = 8) of that quarter's first
// 512 main bytes, checked by dividing the codeword by the generator the test
// derives from the field.
#pragma once

#include <string>
#include <vector>

#include "nand_types.h"
#include "tests/ecc/EccOracle.h"

namespace avaya_test {

typedef std::vector<u8> Bytes;

struct DirEntry {
    u32 offset, size, extent;
    std::string name;
    bool operator==(const DirEntry& o) const {
        return offset == o.offset && size == o.size && extent == o.extent && name == o.name;
    }
};
inline std::ostream& operator<<(std::ostream& os, const DirEntry& e) {
    return os << "{" << std::hex << e.offset << ", " << e.size << ", " << e.extent << ", " << e.name << "}";
}

struct Dir {
    u32 magic = 0, count = 0;
    std::vector<DirEntry> entries;
    bool zeroTail = true;  // bytes 260 .. 427 zero, 0xFF after
    bool spareOk = true;   // marker, parity and 0xFF elsewhere
};

inline u32 Le32(const Bytes& b, size_t o) {
    return (u32)b[o] | ((u32)b[o + 1] << 8) | ((u32)b[o + 2] << 16) | ((u32)b[o + 3] << 24);
}

inline Dir ReadDir(const Bytes& page) {
    static const oracle::Field f(13, 0x201B);  // x^13 + x^4 + x^3 + x + 1
    static const oracle::Poly g = oracle::BchGenerator(f, 8);
    Dir d;
    d.magic = Le32(page, 0);
    d.count = Le32(page, 4);
    for (u32 j = 0; j < 9; ++j) {
        const size_t e = 8 + 28 * j;
        std::string name;
        for (size_t k = e + 12; k < e + 28 && page[k]; ++k) name += (char)page[k];
        for (size_t k = e + 12 + name.size(); k < e + 28; ++k)
            if (page[k]) d.zeroTail = false;
        d.entries.push_back({Le32(page, e), Le32(page, e + 4), Le32(page, e + 8), name});
    }
    for (size_t k = 260; k < 428; ++k)
        if (page[k]) d.zeroTail = false;
    for (size_t k = 428; k < 2048; ++k)
        if (page[k] != 0xFF) d.zeroTail = false;
    const u8* spare = page.data() + 2048;
    for (u32 q = 0; q < 4; ++q) {
        Bytes cw(page.begin() + 512 * q, page.begin() + 512 * q + 512);
        cw.insert(cw.end(), spare + 16 * q + 3, spare + 16 * q + 16);
        const auto rem = oracle::Gf2Mod(oracle::MsbBits(cw.data(), cw.size(), 8 * cw.size()), g);
        for (u8 bit : rem)
            if (bit) d.spareOk = false;
        for (u32 k = 0; k < 3; ++k) {
            const u8 want = q == 0 && k == 1 ? 0x85 : q == 0 && k == 2 ? 0x19 : 0xFF;
            if (spare[16 * q + k] != want) d.spareOk = false;
        }
    }
    return d;
}

}  // namespace avaya_test
