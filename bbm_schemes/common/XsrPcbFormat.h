// Partition-control blocks of the XSR/GBBM2 family: the reserved block area
// (RBA) at the end of the device, the choice of its control (PCB) blocks and
// of the replacement blocks for bad blocks, the "ULOCKPCH"/"LOCKPCHD" pages,
// the block map sectors, the spare values of built pages, the four-sector
// assembly of a 2048-byte page, the doubled 1024-byte page, the
// partition-information page and the pair swap for 16-bit devices.
//
// Every scheme of the family builds its pages from these pieces; each scheme
// decides which block and page receives which buffer. All multi-byte fields
// are little-endian and written byte by byte.
#pragma once

#include "FlashProgAPI.h"
#include "bbm/BadBlockMgr.h"
#include "nand_types.h"

namespace Xsr {

constexpr u32 kSectorBytes = 512;
constexpr u32 kChunkBytes = 16;
constexpr u32 kFourSectorMainBytes = 4 * kSectorBytes;  // 2048
constexpr u32 kFourSectorSpareBytes = 4 * kChunkBytes;  // 64
constexpr u32 kMapRecordsPerSector = 127;
constexpr u32 kPcbHeaderBytes = 20;

// Page signatures (8 ASCII bytes, no terminator on flash).
extern const char kULockSignature[9];  // "ULOCKPCH": unlocked-area PCB page
extern const char kLockSignature[9];   // "LOCKPCHD": locked-area PCB page
extern const char kPartiSignature[9];  // "XSRPARTI": partition-information page
// Block map sector headers.
extern const u8 kMapHeader[4];        // FE FC 01 00
extern const u8 kMapHeaderLocked[4];  // FE FC 00 00 (locked map of some targets)

// One entry of the partition-information page.
struct PartEntry {
    u32 id;
    u32 attr;
    u32 start;
    u32 length;
};
constexpr u32 kMaxPartEntries = 31;  // 16 + 16 * 31 bytes fill a sector exactly

// How many special blocks a scheme takes from each end of the RBA, and which
// bad blocks get no replacement at all (a skipped boot area below the user
// area; 0 when every bad block outside the RBA is replaced).
struct AllocLayout {
    u32 devBlocks;
    u32 rbaStart;        // m_usRBAStartNo
    u32 unlockedStart;   // m_UnlockedAreaStartBlk
    u32 numBottom;       // 2 or 4: from the RBA start upward
    u32 numTop;          // 1 or 2: from the last device block downward
    u32 noReplaceBelow;  // bad blocks below this keep dwReplaceBlk untouched
};

// Allocation of one socket over its bad-block list (the first `count`
// records): bottom[0..numBottom-1] ascending, top[0..numTop-1] descending,
// and dwReplaceBlk of every record. Locked-area bad blocks are replaced
// downward from below the lowest top block, unlocked-area ones upward from
// above the highest bottom block, RBA blocks by themselves. Returns false
// when the two ends meet (the RBA is exhausted); the outputs are then
// incomplete and must not be used.
bool AllocateSocket(const AllocLayout& layout, BadBlockMgr::BadBlkTable* list, u32 count,
                    u32* bottom, u32* top);

// Fills `bufBytes` with 0xFF and writes a PCB page into its first sector:
// signature, 01 00, the low 16 bits of `blockField`, eight zero bytes.
void BuildPcbPage(u8* buf, u32 bufBytes, const char* signature, u32 blockField);

// Fills `bufBytes` with 0xFF and writes a partition-information page into
// its first sector: the 8-byte signature field, the version and the entry
// count as little-endian words, then the first `count` entries (at most 31)
// as four little-endian words each. The main-area bytes after the last entry
// (up to `mainBytes`) get `tailFill`.
void BuildPartiPage(u8* buf, u32 bufBytes, const u8* signature, u32 version, u32 count,
                    const PartEntry* entries, u32 mainBytes, u8 tailFill);

// Records of a block map: every listed bad block b with lo <= b < hi, in list
// order, as {b, replacement - rbaStart}, low 16 bits each. Fills `bufBytes`
// with 0xFF, writes the header into each of the `sectors` sectors (each
// sector holds at most 127 records) and the records that fit. Returns the
// number of records that matched (more than 127 * sectors: the map is too
// small and only the first ones were written).
u32 BuildMapSectors(u8* buf, u32 bufBytes, const BadBlockMgr::BadBlkTable* list, u32 count,
                    u32 lo, u32 hi, u32 rbaStart, u32 sectors, const u8* header);

// Spare values of a built 512-byte page with a 16-byte spare area: the
// uncomplemented 3-byte code over the page's first 512 bytes and, for
// special_block 0, 2 and 3, a page address field. special_block 1 leaves the
// spare alone; 4, 5 and 6 have no address field. Returns false (nothing
// written) for any other index.
bool SetSpareSmallPage(const u8* page, u8* spare, u32 special_block, u32 rbaStart,
                       u32 pagesPerBlock, u32 devBlocks);

// Spare marks of a built large page: bytes 0-7 FF FF FF FF FF FE FF FF.
void SetSpareLargePageMarks(u8* spare);

// A 16-bit device whose host setting 8 reads 0 gets its built pages with
// every byte pair exchanged.
bool PairSwapWanted(FlashProgAPI* host, u32 devWordSize);

// One 512-byte sector of an assembled page.
struct SectorSrc {
    enum Kind { KEEP, COPY, HEADER, FILL };
    Kind kind;
    const u8* data;  // COPY: 512 bytes; HEADER: the map buffer (its first 4 bytes)
};

// Assembles a 2048 + 64-byte page in `dst` (which must hold at least 2112
// bytes): sector k from sectors[k], spare chunk k (bytes 2048 + 16k ..) from
// bytes 2048-2063 of chunkBufs[k] (null: keep). With bit k of `eccMask` set,
// the complemented 3-byte code over sector k is written into bytes 8-10 of
// chunk k after the chunks are copied.
void AssembleFourSector(u8* dst, const SectorSrc sectors[4], const u8* const chunkBufs[4],
                        u32 eccMask);

// The four-sector page of a one-sector map in `dst` (dstBytes, filled with
// 0xFF first): the map's sector twice with its chunk, then two header
// sectors of the map with its chunk, or, with `fill`, fill's sector twice
// with fill's chunk.
void AssembleMapPage(u8* dst, u32 dstBytes, const u8* map, const u8* fill);

// A 1024-byte page of a 16-bit device with its spare area from the first
// 512-byte sector of a buffer: the buffer's first `pageBytes` bytes, then
// its bytes 0-511 again over bytes 512-1023.
void AssembleDoubled(u8* dst, const u8* src, u32 pageBytes);

}  // namespace Xsr
