// The two-bit bad-block table: two bits per device block, 11 good, 00 bad,
// four blocks per byte (block 4k in bits 0-1 ... block 4k+3 in bits 6-7).
//
// The BBT page carries such a table in the 528-byte sector layout of the
// i.MX NAND flash controller (512 data bytes, then that sector's 16 spare
// bytes):
//   0..511     entries of blocks 0..2047
//   512..515   "Bbt0" (main copy) or "1tbB" (mirror copy)
//   516        version 0x01
//   517..518   FF FF
//   519..527   the sector's code (the scheme's)
//   528..1039  entries of blocks 2048..4095 (the entry bytes skip the spare
//              bytes of sector 0)
//   1047..1055 code of sector 1
//   ...        sector s (bytes 528s .. 528s+527) likewise: entries of blocks
//              2048s .. 2048s+2047, then its spare with its code
// Everything else stays 0xFF. A device of at most 2048 blocks needs sector 0
// only; a 2112-byte page holds four sectors, 8192 blocks.
//
// Some boot loaders read the table linearly instead: block b in byte b/4
// from byte 0 and the signature right after the table bytes.
#pragma once

#include "nand_types.h"

class BadBlockMgr;

class TwoBitBbt {
public:
    // AND masks that clear the entry of block b: index b mod 4.
    static const u8 m_saBBMark[4];

    // ---- the plain table (block b in byte b/4) ----
    static void SetBad(u8* table, u32 block) { table[block / 4] &= m_saBBMark[block % 4]; }
    // Entry 00 is bad; 01, 10 and 11 read as good.
    static bool IsBad(const u8* table, u32 block) {
        return ((table[block / 4] >> (2 * (block % 4))) & 3) == 0;
    }
    static u32 TableBytes(u32 devBlocks) { return (devBlocks + 3) / 4; }

    // ---- the BBT page ----
    static const u8 kSigMain[4];    // "Bbt0"
    static const u8 kSigMirror[4];  // "1tbB"
    enum : u32 {
        kSectorBytes = 528,
        kSigOffset = 512,
        kVersionOffset = 516,
        kVersion = 0x01,
        kCode0Offset = 519,
        kCode1Offset = 1047,
        kSector1Offset = 528,
        kCodeBytes = 9,
        kMaxBlocks = 4096,       // the sectors a two-sector code covers
        kSector0Blocks = 2048,
        kSectorSpare = 16,
        kInterleavedMaxBlocks = 8192,  // the four sectors of a 2112-byte page
        kNfcPageBytes = 2112,
    };

    // Page offset of the entry byte of a block in the interleaved layout.
    static u32 PageEntryOffset(u32 block) {
        return block / 4 + kSectorSpare * (block / kSector0Blocks);
    }
    // Page offset of table byte n (blocks 4n .. 4n+3) in the interleaved layout.
    static u32 PageTableOffset(u32 n) { return n + kSectorSpare * (n / 512); }
    // Whether a page of pageBytes (main + spare) holds the whole table of a
    // device of devBlocks blocks with its signature and sector codes.
    static bool PageFits(u32 devBlocks, u32 pageBytes) {
        if (devBlocks > kMaxBlocks || pageBytes < kSectorBytes) return false;
        return devBlocks <= kSector0Blocks || pageBytes >= 2 * kSectorBytes;
    }
    // Whether the page buffer holds sector 1 whole.
    static bool PageHasSector1(u32 pageBytes) { return pageBytes >= 2 * kSectorBytes; }

    // Fill the page with 0xFF and write signature, version and FF FF.
    static void PageInit(u8* page, u32 pageBytes, bool mirror);
    // The signature ("Bbt0" or "1tbB") and the version byte at at, then
    // one 0xFF: six bytes.
    static void WriteSignature(u8* at, bool mirror);
    // Clear the entry of a bad block; gives the byte offset and new value.
    // A block whose entry lies outside the page is ignored (answer false).
    static bool PageAddBad(u8* page, u32 pageBytes, u32 block, u32* offset, u8* value);
    // Bytes sigOffset .. sigOffset+5 read "Bbt0", 0x01, 0xFF (the mirror is
    // not recognised; the byte after is not checked; the codes are the
    // scheme's to check).
    static bool PageHasMainTable(const u8* page, u32 pageBytes, u32 sigOffset = kSigOffset);
    // Call onBad(block, ctx) for each block below devBlocks whose entry is 00,
    // scanning table bytes below mainBytes (interleaved or linear); bytes of
    // 0xFF are skipped whole.
    static void PageScanBad(const u8* page, u32 pageBytes, u32 mainBytes, u32 devBlocks,
                            void (*onBad)(u32 block, void* ctx), void* ctx,
                            bool interleaved = true);

    // ---- the interleaved page with the NFC v2 sector code (nine parity
    // bytes at 528s + 519 over bytes 528s .. 528s + 518) ----
    // Sector 0's parity of the unmarked page with each signature.
    static const u8 kRs9TemplateMain[kCodeBytes];
    static const u8 kRs9TemplateMirror[kCodeBytes];
    // Starts a table page of pageBytes (at least one sector): 0xFF, the
    // signature, version, FF FF and sector 0's template parity. The sector
    // encoder must reproduce the template: otherwise the first differing
    // byte is posted as "BB-TABLE ECC Calculation Error! <index> <stored>
    // <computed> " and reported as class 552 "Bbt0 Signature has wrong ECC
    // value." (file: the scheme's). computed gets the nine bytes computed.
    static void PageInitRs9(BadBlockMgr& mgr, const char* file, u8* page, u32 pageBytes,
                            bool mirror, u8* computed);
    // Stores sector s's parity over the page as it stands; false when the
    // page does not hold sector s whole.
    static bool PageSealRs9Sector(u8* page, u32 pageBytes, u32 s);
    // A table page as read from the device: each whole sector is checked
    // against its parity and one wrong symbol per sector corrected in
    // place (an erased sector is a sound one); false when a sector holds
    // more, or the page holds no whole sector.
    static bool PageCorrectRs9(u8* page, u32 pageBytes);
};
