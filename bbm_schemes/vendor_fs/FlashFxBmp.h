// The block-map page (BMP page) that a FlashFX file-system driver on the
// target reads to find what each block of the reserve area at the top of the
// device holds, and the parity bits that protect its header fields.
//
// Page image (little-endian fields, written byte by byte):
//   0..7    signature DB C0 95 77 7A 5C F7 2C
//   8..11   A  (blocks below the reserve area, bit 31 = odd parity)
//   12..13  B  (block-size code, bit 15 = odd parity)
//   14..15  copy flag: 00 00 for copy 0, FF FF for copy 1
//   16..19  A again, 20..21 B again
//   22..23  page-size code (512 or 2048)
//   24..25  FF FF
//   26..27  D  (reserve blocks, bit 15 = odd parity), 28..29 D again
//   30..31  FF FF
//   32..    the block map: (main bytes - 32) / 4 entries of 4 bytes; entry i
//           describes physical block device blocks - 1 - i
//   main..  the spare area, all 0xFF
// For a device with 16-bit words the buffer handed to the programmer holds
// the page image with the two bytes of every word exchanged.
//
// Every FlashFX scheme builds its pages with these pieces; each one decides
// the field values and the map entries.
#pragma once

#include "nand_types.h"

namespace FlashFxBmp {

constexpr u32 kHeaderBytes = 32;

// Block-map entry values.
constexpr u32 kEntryFree = 0xFFFFFFFFu;        // free reserve block / beyond the area
constexpr u32 kEntryBadReserve = 0x7FFFFFFEu;  // this reserve block is bad
constexpr u32 kEntryBmpCopy = 0x7FFFFFFFu;     // this reserve block holds a BMP copy
constexpr u32 kEntryReplaces = 0x80000000u;    // OR the user-area bad block it replaces

extern const u8 kSignature[8];

// Reserve blocks of a device: 24 per 1024 blocks, rounded down.
u32 ReserveBlocks(u32 devBlocks);
// Entries of the block map on a page with mainBytes main-area bytes
// (0 when the main area cannot even hold the header).
u32 MapEntries(u32 mainBytes);
// Block-size code from the main-area bytes of one block: below 32768 the
// count itself, 32 KB .. 2 MB as 15 .. 21, any other count itself.
u32 BlockSizeCode(u32 blockMainBytes);
// 512 for a main area of at most 512 bytes, otherwise 2048.
u16 PageSizeCode(u32 mainBytes);

// Replaces bit `bit` of the value with a parity bit: odd parity makes the
// stored value's count of one bits odd, even parity even. A position beyond
// the value is class 553 "parity bit location invalid".
u16 InsertParityBit(u16 value, u32 bit, bool odd = true);
u32 InsertParityBit(u32 value, u32 bit, bool odd = true);

// Header fields as they are stored (parity bits already in place).
struct Header {
    u32 a;
    u16 b;
    u16 d;
    u16 pageSizeCode;
};

// The fields of the FlashFX Pro 3.0 layout: A = device blocks - reserve,
// B = block-size code (parity over the 32-bit code, low 16 bits stored),
// D = reserve blocks as a 16-bit value.
Header StandardHeader(u32 devBlocks, u32 reserve, u32 blockMainBytes, u32 mainBytes);

// Builds copy 0 or 1 of the BMP page into page[0 .. pageBytes): header,
// `entries` map entries (the rest of the map area 0xFF), spare area 0xFF;
// for dataWidth 16 the byte pairs are exchanged afterwards, giving the
// buffer a 16-bit device is programmed with (dataWidth 8 leaves the page
// image, for a scheme that adds spare content in page-image order and
// exchanges the pairs itself). mainBytes must be at least the header and at
// most pageBytes (else class 553); entries are cut to what the map area
// holds.
void BuildPage(u8* page, u32 pageBytes, u32 mainBytes, const Header& h, u32 copy, const u32* map,
               u32 entries, u32 dataWidth);

}  // namespace FlashFxBmp
