// The file-system area of the MTK family: regions of 256 physical blocks,
// 244 of each taking data; the first good block of a region is its pattern
// block (it tells the target how many of the region's blocks are lost), and
// the image's file-system blocks are spread over the regions as the image's
// block table directs: a table value v sends its block to the first region
// whose cumulative capacity (244 less the region's bad blocks, summed)
// exceeds v, where it takes the region's next good block.
#pragma once

#include "bbm/BadBlockList.h"
#include "nand_types.h"

namespace MtkFsArea {

enum : u32 {
    REGION_BLOCKS = 256,
    REGION_CAPACITY = 244,
    PATTERN_BASE = 12,  // the pattern value: 12 + the region's bad blocks
};

struct Area {
    u32 logical_start;   // logical block of file-system block 0; the regions'
                         // pattern blocks follow the file-system blocks
    u32 physical_start;  // first physical block of region 0
    u32 regions;
    u32 logical_blocks;
    const u32* table;    // logical_blocks values, each below REGION_CAPACITY * regions
};

// Listed bad blocks that the regions cover.
u32 AreaBadCount(const Area& a, const BadBlockList::Record* list, u32 count);

// One socket's placement: bad_in[r] the listed bad blocks of region r, and
// in map the pattern blocks and file-system blocks (the entries of
// logical_start .. logical_start + logical_blocks + regions - 1). Every
// region gets its pattern block. False, the map left partial, when a table
// value lies beyond this socket's capacity, a region has no good block or a
// placement passes its region's end.
bool Place(const Area& a, const BadBlockList::Record* list, u32 count, u32* bad_in, u32* map);

}  // namespace MtkFsArea
