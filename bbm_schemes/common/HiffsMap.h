// The reserved-block-area map that HiFFS targets read from their map
// blocks: a 512-byte page part with a magic word, two 32-bit header words,
// 120 slots of 32 bits (one per reserved block, in block order), 16 zero
// bytes and a checksum. Every word is stored low byte first, in buffer
// order: the page is delivered as it lies, on 8- and 16-bit parts alike.
//
//   bytes 0-3      0E C7 B3 5D
//   bytes 4-7      sequence (which map copy or map page this is)
//   bytes 8-11     page number within the map block
//   bytes 12-491   slot k = 12 + 4k: the entry of reserved block k
//   bytes 492-507  00
//   bytes 508-511  Checksum of bytes 0-507
#pragma once

#include "nand_types.h"

namespace HiffsMap {

const u32 kMapBytes = 512;
const u32 kSlots = 120;
const u32 kFirstSlot = 12;

// Slot values.
const u32 kFree = 0x00FFFFFFu;      // a good reserved block not in use
const u32 kMapBlock = 0x00FFFFFCu;  // one of the map blocks
const u32 kBad = 0x00FFFFF9u;       // a bad reserved block
const u32 kNoBlock = 0xFFFFFFFFu;   // a slot past the reserved area
// A reserved block that holds user block `block` in its place.
inline u32 Replaces(u32 block) { return block & 0x00FFFFFFu; }

// The sum, modulo 2^32, of the 127 words of bytes 0-507, each read low
// byte first.
u32 Checksum(const u8* map);

// Writes the 512 map bytes at `map`: the magic, `sequence`, `page`, the
// first `count` slots from `entries` (at most kSlots are taken), kNoBlock in
// the slots after them, the zero bytes and the checksum.
void WritePage(u8* map, u32 sequence, u32 page, const u32* entries, u32 count);

}  // namespace HiffsMap
