// CRC-16 (reflected 0x8408, preset 0xFFFF) and the sector code that stores
// it beside the line/column parities.
#include "ecc/CRC16.h"

#include "ecc/EccInternal.h"
#include "host_link/LM_Phapi.h"

static const char* const kFile = "ecc/CRC16.cpp";

namespace {
// t[0] is the byte table; t[k][v] is the byte v followed by k zero bytes,
// so eight bytes are taken per step.
struct CrcTables {
    u16 t[8][256];
};

constexpr CrcTables MakeCrcTables() {
    CrcTables c{};
    for (u32 i = 0; i < 256; i++) {
        u32 v = i;
        for (int b = 0; b < 8; b++) v = (v & 1u) ? (v >> 1) ^ 0x8408u : (v >> 1);
        c.t[0][i] = (u16)v;
    }
    for (int k = 1; k < 8; k++)
        for (u32 i = 0; i < 256; i++) {
            const u32 p = c.t[k - 1][i];
            c.t[k][i] = (u16)((p >> 8) ^ c.t[0][p & 0xFF]);
        }
    return c;
}

constexpr CrcTables kCrc = MakeCrcTables();
}  // namespace

const u16 (&crctbl)[256] = kCrc.t[0];

u16 Crc16MsbUpdate(u16 crc, const u8* data, u32 len) {
    if (data == nullptr && len != 0)
        ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, "Crc16MsbUpdate: no data buffer");
    u32 c = crc;
    for (u32 i = 0; i < len; ++i)
        for (int b = 7; b >= 0; --b) {
            const u32 feedback = ((c >> 15) ^ (data[i] >> b)) & 1u;
            c = (c << 1) & 0xFFFFu;
            if (feedback) c ^= 0x8005u;
        }
    return (u16)c;
}

u16 Crc16Update(u16 crc, const u8* data, u32 len) {
    if (data == nullptr && len != 0)
        ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, "Crc16Update: no data buffer");
    u32 c = crc;
    u32 i = 0;
    for (; i + 8 <= len; i += 8) {
        const u8* d = data + i;
        const u32 x = c ^ d[0] ^ ((u32)d[1] << 8);
        c = kCrc.t[7][x & 0xFF] ^ kCrc.t[6][x >> 8] ^ kCrc.t[5][d[2]] ^ kCrc.t[4][d[3]] ^
            kCrc.t[3][d[4]] ^ kCrc.t[2][d[5]] ^ kCrc.t[1][d[6]] ^ kCrc.t[0][d[7]];
    }
    for (; i < len; i++) c = (c >> 8) ^ kCrc.t[0][(c ^ data[i]) & 0xFF];
    return (u16)c;
}

void GenerateECCandCRC_512(const u8* sector, u32* ecc, u8* crcLow) {
    if (sector == nullptr || ecc == nullptr || crcLow == nullptr)
        ExcErrorMsg(ERR_BAD_ARGUMENT, __LINE__, kFile, "GenerateECCandCRC_512: no sector or result buffer");
    const ecc_detail::EOParity p = ecc_detail::ParityEO(sector, 512, 12);
    *ecc = (p.e << 16) | p.o;
    *crcLow = (u8)Crc16Update(0xFFFF, sector, 512);
}
