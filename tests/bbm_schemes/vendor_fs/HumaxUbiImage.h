// The partition header of the UBI scheme's image written into an image, and
// an independent reader of the erase-counter header page it builds: the
// UBI fields as each 4-byte group stores them reversed, the CRC-32
// recomputed bit by bit over UBI's own byte order, the sector parity.
#pragma once

#include <string>
#include <vector>

#include "ecc/BCH.h"
#include "nand_types.h"
#include "tests/support/ByteOrder.h"

namespace humax_test {

struct UbiPart {
    u32 lstart, lsize, pstart, psize;
    bool ubi;
};

// Block 0 of the image: count at 4, entries at 0x200, flags at 0x2F0 (the
// entries pair-exchanged on a 16-bit part, as its image holds them).
inline void WriteHeader(std::vector<u8>& image, u32 count, const std::vector<UbiPart>& parts, bool x16) {
    PutLE32(&image[4], count);
    std::vector<u8> t(240, 0);
    for (size_t j = 0; j < parts.size() && j < 15; ++j) {
        PutLE32(&t[16 * j], parts[j].lstart);
        PutLE32(&t[16 * j + 4], parts[j].lsize);
        PutLE32(&t[16 * j + 8], parts[j].pstart);
        PutLE32(&t[16 * j + 12], parts[j].psize);
        image[0x2F0 + j] = parts[j].ubi ? 1 : 0;
    }
    if (x16) SwapBytePairs(t);
    std::copy(t.begin(), t.end(), image.begin() + 0x200);
}

// Reflected CRC-32 bit by bit, from crc, not complemented.
inline u32 BitCrc32(u32 crc, const u8* d, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= d[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

// "" when the page (as the device holds it) is the header page with the
// given image sequence bytes, else what is wrong.
inline std::string CheckHeaderPage(std::vector<u8> pg, u32 main, const u8* seq, bool x16) {
    if (x16)
        SwapBytePairs(pg);
    const std::vector<u8> want = {0x23, 0x49, 0x42, 0x55, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0, 0x08, 0, 0, 0, 0x10, 0, 0};
    if (!std::equal(want.begin(), want.end(), pg.begin())) return "fields";
    if (!std::equal(seq, seq + 4, pg.begin() + 24)) return "img_seq";
    for (u32 i = 28; i < 60; ++i)
        if (pg[i] != 0) return "reserved";
    std::vector<u8> ubiOrder(pg.begin(), pg.begin() + 60);
    for (size_t i = 0; i < 60; i += 4) {
        std::swap(ubiOrder[i], ubiOrder[i + 3]);
        std::swap(ubiOrder[i + 1], ubiOrder[i + 2]);
    }
    if (GetLE32(&pg[60]) != BitCrc32(0xFFFFFFFFu, ubiOrder.data(), 60)) return "crc";
    for (u32 i = 64; i < main; ++i)
        if (pg[i] != 0xFF) return "main tail";
    std::vector<u8> spare(pg.begin() + main, pg.end());
    for (u32 s = 0; s < main / 512; ++s) {
        std::vector<u8> msg(pg.begin() + 512 * s, pg.begin() + 512 * s + 512);
        msg.insert(msg.end(), 9, 0xFF);
        u8 par[7];
        nand_calculate_ecc_BRCM(msg.data(), par);
        if (!std::equal(par, par + 7, spare.begin() + 16 * s + 9)) return "parity " + std::to_string(s);
        std::fill(spare.begin() + 16 * s + 9, spare.begin() + 16 * s + 16, 0xFF);
    }
    for (u8 b : spare)
        if (b != 0xFF) return "spare";
    return "";
}

}  // namespace humax_test
