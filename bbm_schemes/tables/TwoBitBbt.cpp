#include "bbm_schemes/tables/TwoBitBbt.h"

#include <cstring>

const u8 TwoBitBbt::m_saBBMark[4] = {0xFC, 0xF3, 0xCF, 0x3F};
const u8 TwoBitBbt::kSigMain[4] = {'B', 'b', 't', '0'};
const u8 TwoBitBbt::kSigMirror[4] = {'1', 't', 'b', 'B'};

void TwoBitBbt::PageInit(u8* page, u32 pageBytes, bool mirror) {
    memset(page, 0xFF, pageBytes);
    if (pageBytes < kCode0Offset) return;
    memcpy(page + kSigOffset, mirror ? kSigMirror : kSigMain, 4);
    page[kVersionOffset] = kVersion;
    page[kVersionOffset + 1] = 0xFF;
    page[kVersionOffset + 2] = 0xFF;
}

bool TwoBitBbt::PageAddBad(u8* page, u32 pageBytes, u32 block, u32* offset, u8* value) {
    if (block >= kMaxBlocks) return false;
    u32 off = PageEntryOffset(block);
    if (off >= pageBytes) return false;
    page[off] &= m_saBBMark[block % 4];
    if (offset) *offset = off;
    if (value) *value = page[off];
    return true;
}

bool TwoBitBbt::PageHasMainTable(const u8* page, u32 pageBytes) {
    if (pageBytes < kVersionOffset + 2) return false;
    return memcmp(page + kSigOffset, kSigMain, 4) == 0 && page[kVersionOffset] == kVersion &&
           page[kVersionOffset + 1] == 0xFF;
}

void TwoBitBbt::PageScanBad(const u8* page, u32 pageBytes, u32 mainBytes, u32 devBlocks,
                            void (*onBad)(u32 block, void* ctx), void* ctx) {
    for (u32 t = 0; t < mainBytes && 4 * t < devBlocks; ++t) {
        u32 off = t < 512 ? t : t + 16;
        if (off >= pageBytes) break;
        u8 byte = page[off];
        if (byte == 0xFF) continue;
        for (u32 j = 0; j < 4; ++j) {
            u32 block = 4 * t + j;
            if (block >= devBlocks) break;
            if (((byte >> (2 * j)) & 3) == 0) onBad(block, ctx);
        }
    }
}
