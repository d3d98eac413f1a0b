#include "bbm_schemes/tables/TwoBitBbt.h"

#include <cstdio>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "ecc/ReedSolomon.h"

const u8 TwoBitBbt::m_saBBMark[4] = {0xFC, 0xF3, 0xCF, 0x3F};
const u8 TwoBitBbt::kSigMain[4] = {'B', 'b', 't', '0'};
const u8 TwoBitBbt::kSigMirror[4] = {'1', 't', 'b', 'B'};
const u8 TwoBitBbt::kRs9TemplateMain[kCodeBytes] = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5,
                                                    0xD9, 0x62, 0xB7, 0xEB};
const u8 TwoBitBbt::kRs9TemplateMirror[kCodeBytes] = {0xC8, 0x2B, 0x8B, 0xC6, 0x30,
                                                      0x9A, 0xEB, 0x9B, 0x35};

void TwoBitBbt::WriteSignature(u8* at, bool mirror) {
    memcpy(at, mirror ? kSigMirror : kSigMain, 4);
    at[4] = kVersion;
    at[5] = 0xFF;
}

void TwoBitBbt::PageInit(u8* page, u32 pageBytes, bool mirror) {
    memset(page, 0xFF, pageBytes);
    if (pageBytes < kCode0Offset) return;
    WriteSignature(page + kSigOffset, mirror);
    page[kVersionOffset + 2] = 0xFF;
}

void TwoBitBbt::PageInitRs9(BadBlockMgr& mgr, const char* file, u8* page, u32 pageBytes,
                            bool mirror, u8* computed) {
    if (pageBytes < kSectorBytes)
        mgr.BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, file, "The BB-table page needs a whole 528-byte sector.");
    PageInit(page, pageBytes, mirror);
    const u8* tmpl = mirror ? kRs9TemplateMirror : kRs9TemplateMain;
    memcpy(page + kCode0Offset, tmpl, kCodeBytes);
    // The encoder must give the template for the unmarked sector, or every
    // table it seals would be unreadable for the boot loader.
    u8 spare[kSectorSpare];
    calc_ecc(page, spare);
    memcpy(computed, spare + 7, kCodeBytes);
    for (u32 i = 0; i < kCodeBytes; ++i) {
        if (computed[i] == tmpl[i]) continue;
        char msg[80];
        snprintf(msg, sizeof msg, "BB-TABLE ECC Calculation Error! %X %X %X ",
                 (unsigned)(kCode0Offset + i), (unsigned)tmpl[i], (unsigned)computed[i]);
        mgr.m_flash_api_p->EvtLogPost(msg);
        mgr.BBErrorReport(ERR_ALGO_UNSUPPORTED, __LINE__, file, "Bbt0 Signature has wrong ECC value.");
    }
}

bool TwoBitBbt::PageSealRs9Sector(u8* page, u32 pageBytes, u32 s) {
    if (s >= pageBytes / kSectorBytes) return false;
    u8* sector = page + kSectorBytes * s;
    calc_ecc(sector, sector + 512);
    return true;
}

bool TwoBitBbt::PageCorrectRs9(u8* page, u32 pageBytes) {
    if (pageBytes < kSectorBytes) return false;
    for (u32 s = 0; s < pageBytes / kSectorBytes; ++s)
        if (correct_ecc(page + kSectorBytes * s) == NFC_UNCORRECTABLE) return false;
    return true;
}

bool TwoBitBbt::PageAddBad(u8* page, u32 pageBytes, u32 block, u32* offset, u8* value) {
    if (block >= kInterleavedMaxBlocks) return false;
    u32 off = PageEntryOffset(block);
    if (off >= pageBytes) return false;
    page[off] &= m_saBBMark[block % 4];
    if (offset) *offset = off;
    if (value) *value = page[off];
    return true;
}

bool TwoBitBbt::PageHasMainTable(const u8* page, u32 pageBytes, u32 sigOffset) {
    if (pageBytes < 6 || sigOffset > pageBytes - 6) return false;
    return memcmp(page + sigOffset, kSigMain, 4) == 0 && page[sigOffset + 4] == kVersion &&
           page[sigOffset + 5] == 0xFF;
}

void TwoBitBbt::PageScanBad(const u8* page, u32 pageBytes, u32 mainBytes, u32 devBlocks,
                            void (*onBad)(u32 block, void* ctx), void* ctx, bool interleaved) {
    for (u32 t = 0; t < mainBytes && 4 * t < devBlocks; ++t) {
        const u32 off = interleaved ? PageTableOffset(t) : t;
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
