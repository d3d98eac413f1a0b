// FlashFX block-map page (see FlashFxBmp.h).
#include "bbm_schemes/vendor_fs/FlashFxBmp.h"

#include <cstring>

#include "host_link/LM_Phapi.h"

namespace {
const char kFile[] = "..\\FlashFxBmp";

u32 OnesOf(u32 v) {
    u32 n = 0;
    for (; v; v &= v - 1) n++;
    return n;
}

u32 WithParity(u32 value, u32 bit, u32 width, bool odd) {
    if (bit >= width) ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "parity bit location invalid");
    const u32 mask = 1u << bit;
    value &= ~mask;
    const bool even = (OnesOf(value) & 1) == 0;
    if (even == odd) value |= mask;
    return value;
}
}  // namespace

namespace FlashFxBmp {

const u8 kSignature[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};

u32 ReserveBlocks(u32 devBlocks) { return (u32)(((u64)devBlocks * 24) >> 10); }

u32 MapEntries(u32 mainBytes) { return mainBytes < kHeaderBytes ? 0 : (mainBytes - kHeaderBytes) / 4; }

u32 BlockSizeCode(u32 blockMainBytes) {
    if (blockMainBytes < 32768) return blockMainBytes;
    for (u32 code = 15; code <= 21; code++)
        if (blockMainBytes == (1u << code)) return code;
    return blockMainBytes;
}

u16 PageSizeCode(u32 mainBytes) { return mainBytes <= 512 ? 512 : 2048; }

u16 InsertParityBit(u16 value, u32 bit, bool odd) { return (u16)WithParity(value, bit, 16, odd); }

u32 InsertParityBit(u32 value, u32 bit, bool odd) { return WithParity(value, bit, 32, odd); }

Header StandardHeader(u32 devBlocks, u32 reserve, u32 blockMainBytes, u32 mainBytes) {
    Header h;
    h.a = InsertParityBit((u32)(devBlocks - reserve), 31);
    h.b = (u16)InsertParityBit(BlockSizeCode(blockMainBytes), 15);
    h.d = InsertParityBit((u16)reserve, 15);
    h.pageSizeCode = PageSizeCode(mainBytes);
    return h;
}

void BuildPage(u8* page, u32 pageBytes, u32 mainBytes, const Header& h, u32 copy, const u32* map,
               u32 entries, u32 dataWidth) {
    if (!page || mainBytes < kHeaderBytes || mainBytes > pageBytes)
        ExcErrorMsg(ERR_ALGO_FAIL, __LINE__, kFile, "BMP page does not fit the page");
    std::memset(page, 0xFF, pageBytes);
    std::memcpy(page, kSignature, sizeof kSignature);
    PutLE32(page + 8, h.a);
    PutLE16(page + 12, h.b);
    PutLE16(page + 14, copy ? 0xFFFF : 0x0000);
    PutLE32(page + 16, h.a);
    PutLE16(page + 20, h.b);
    PutLE16(page + 22, h.pageSizeCode);
    PutLE16(page + 26, h.d);
    PutLE16(page + 28, h.d);
    const u32 room = MapEntries(mainBytes);
    if (entries > room) entries = room;
    for (u32 i = 0; i < entries; i++) PutLE32(page + kHeaderBytes + 4 * i, map[i]);
    if (dataWidth == 16)
        for (u32 i = 0; i + 1 < pageBytes; i += 2) {
            const u8 t = page[i];
            page[i] = page[i + 1];
            page[i + 1] = t;
        }
}

}  // namespace FlashFxBmp
