// Reader of the Pantech scheme's system pages, written from the format:
// eight 2112-byte pages of four 528-byte sectors; each sector's first 520
// bytes in reversed 4-byte groups, then 8 parity bytes (four zero bits and
// six 10-bit Reed-Solomon symbols over GF(2^10), each least significant bit
// first) whose codeword of bit-reversed byte symbols vanishes at a^0 .. a^5.
// The 16 KB system block is put back together from the pages.
#pragma once

#include <string>
#include <vector>

#include "nand_types.h"
#include "tests/ecc/Rs10Reference.h"

namespace pantech_test {

typedef std::vector<u8> Bytes;

inline u32 Le32(const Bytes& b, size_t o) {
    return (u32)b[o] | ((u32)b[o + 1] << 8) | ((u32)b[o + 2] << 16) | ((u32)b[o + 3] << 24);
}

// The 520 stored bytes and 8 parity bytes of one sector form a codeword.
inline bool SectorParityOk(const u8* sec) {
    std::vector<u32> cw;
    for (u32 k = 0; k < 520; ++k) {
        u32 s = 0;
        for (u32 j = 0; j < 8; ++j)
            if (sec[k] & (1u << j)) s |= 1u << (9 - j);
        cw.push_back(s);
    }
    u64 bits = 0;
    for (u32 i = 0; i < 8; ++i) bits = (bits << 8) | sec[520 + i];
    if (bits >> 60) return false;  // the four leading bits are zero
    for (int r = 0; r < 6; ++r) {
        u32 v = 0;
        for (u32 n = 0; n < 10; ++n)
            if ((bits >> (59 - 10 * r - n)) & 1) v |= 1u << n;
        cw.push_back(v);
    }
    u32 root = 1;
    for (int j = 0; j < 6; ++j) {
        u32 v = 0;
        for (u32 c : cw) v = Gf10Mul(v, root) ^ c;
        if (v) return false;
        root = Gf10Mul(root, 2);
    }
    return true;
}

struct SysBlock {
    Bytes bytes;  // 16384
    bool parityOk = true;
    bool spareFilled = true;  // the free sector spare bytes are 0xFF
};

// pages[i]: the 2112 bytes of system page i.
inline SysBlock ReadSysBlock(const std::vector<Bytes>& pages) {
    SysBlock s;
    s.bytes.assign(16384, 0);
    for (u32 i = 0; i < 8; ++i) {
        const Bytes& pg = pages[i];
        Bytes w(2112, 0xFF);
        for (u32 k = 0; k < 4; ++k) {
            const u8* sec = pg.data() + 528 * k;
            if (!SectorParityOk(sec)) s.parityOk = false;
            for (u32 g = 0; g < 520; g += 4)
                for (u32 b = 0; b < 4; ++b) w[528 * k + g + b] = sec[g + 3 - b];
        }
        for (u32 k = 0; k < 4; ++k)
            std::copy(w.begin() + 528 * k, w.begin() + 528 * k + 512, s.bytes.begin() + 2048 * i + 512 * k);
        for (u32 k = 0; k < 4; ++k)
            for (u32 b = 512; b < 520; ++b)
                if (!(i < 2 && k == 0 && b < 516) && w[528 * k + b] != 0xFF) s.spareFilled = false;
        if (i < 2) std::copy(w.begin() + 512, w.begin() + 516, s.bytes.begin() + 2048 * i + 2000);
    }
    return s;
}

// Bad-block table m: its blocks (entries / 16) when both ids are present.
inline std::vector<u32> Table(const SysBlock& s, u32 m, bool* ok) {
    const size_t t = 0x0A00 + 0x800 * m;
    *ok = std::string(s.bytes.begin() + t, s.bytes.begin() + t + 8) == "OKNFS1S0" &&
          std::string(s.bytes.begin() + t + 0x7F8, s.bytes.begin() + t + 0x800) == "OKNFS1S0";
    std::vector<u32> out;
    const u32 n = Le32(s.bytes, t + 8);
    for (u32 e = 0; e < n && e < 507; ++e) {
        const u32 v = Le32(s.bytes, t + 12 + 4 * e);
        if (v % 16) *ok = false;
        out.push_back(v / 16);
    }
    return out;
}

}  // namespace pantech_test
