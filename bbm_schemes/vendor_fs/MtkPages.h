// The pages and records that the MTK WCT family patches per socket so that
// the target's flash-translation layer finds the code partitions where the
// scheme put them on that socket: the boot records, the FOTA header, space
// and list pages, the partitions' block lists, the ex-header record, the
// pattern page and the file-system regions' mapping tables.
//
// Every builder works on a copy of the image page as the target reads it
// (on a 16-bit part the bytes of each pair already exchanged) and writes
// only its own fields, little-endian; every other byte keeps the image's
// value.
#pragma once

#include "nand_types.h"

namespace MtkPages {

enum { MAX_PARTITIONS = 16, EX_RECORD_BYTES = 128, RECORD_BYTES = 10 };

// Attribute bits of a partition.
enum : u32 {
    ATTR_BLOCK_LIST = 0x01,  // its first block carries block lists; list tag "ENFB"
    ATTR_RESB = 0x02,        // list tag "RESB"
    ATTR_FIRST_FS = 0x04,    // layout 1: the first file-system partition
    ATTR_ENTRY0 = 0x08,      // its start also goes to list entry 0
    ATTR_U_IMAGE = 0x10,     // the U-image
    ATTR_LIST_PAGE1 = 0x20,  // layout 1: the block list starts at page 1
    ATTR_B_IMAGE = 0x80,     // the B-image (revision V306)
};

// The partition table and the layout the pages describe.
// The four tables have MAX_PARTITIONS entries each.
struct Layout {
    const u32* start;     // first logical block
    const u32* size;      // blocks
    const u32* attr;      // attribute bits
    const u32* max_blks;  // physical extent reserved for the partition, 0 = none
    u32 n;           // code partitions 0 .. n - 1
    u32 feature;     // layout 1, 2 or 3
    bool v306;       // the V306 revision: B-image and a U-image before it
    s32 u_image;     // V306: the U-image partition; <= 0 none
    u32 main_bytes;  // main bytes of a page
};

// One socket's placement: the physical block of each logical block and the
// reference the partition pages carry for it (the physical block, or under
// FMD 5 the position in the image's block table). A block outside the maps
// reads 0xFFFFFFFF.
struct Refs {
    const u32* phys;
    const u32* ref;
    u32 blocks;
    u32 Phys(u64 b) const { return b < blocks ? phys[b] : 0xFFFFFFFFu; }
    u32 Ref(u64 b) const { return b < blocks ? ref[b] : 0xFFFFFFFFu; }
};

// Page 0 of partition 0's block: the eight 64-byte boot records get the
// physical blocks of the six blocks after it (below partition 1), and in
// layout 1 the word at byte 24 the XOR of the ex-header record's words.
void BootRecords(u8* page, const Layout& l, const Refs& r, const u8* ex_record);
// The FOTA block's page 0: its text only.
void FotaHeader(u8* page);
// The FOTA block's page 1: the extents of the code partitions and the
// checksum of bytes 0 to 267 at 268.
void SpacePage(u8* page, const Layout& l, const Refs& r);
// The list page: per partition its start and its tag; the count at 160.
void ListPage(u8* page, const Layout& l, const Refs& r);
// Page q of partition p's first block: the references of the partition's
// blocks that fall into this page. False when the page is the image's.
bool BlockListPage(u8* page, const Layout& l, const Refs& r, u32 p, u32 q);
// Patches an ex-header record with the references of partition 1's blocks
// (from partition 1's start when first_block_nonzero, else from block 0).
void PatchExHeader(u8* record, const Layout& l, const Refs& r, bool first_block_nonzero);
// The pattern page: the template with v at main bytes 64 and 320.
void PatternValue(u8* page, u32 v);
// Page q of a map block holding a mapping table of `table_bytes`: the
// replacement records (10 bytes each, RECORD_BYTES) of `region` among
// `count` records write their entries and trailer slots that fall into
// this page. False when the page lies beyond the table.
bool MappingTablePage(u8* page, u32 main_bytes, u32 table_bytes, u32 q, const u8* records,
                      u32 count, u32 region);

// Where the ex-header record of a block lies: page h from byte o of its
// main data, and how many bytes lie in that page.
struct ExPlace {
    u32 h, o, first_part;
};
ExPlace ExHeaderPlace(u32 addr, u32 main_bytes);
// The record's bytes that lie in page q of its block copied between the
// record and the page's main data (to_page: record into page). Answers the
// bytes copied.
u32 ExHeaderPart(const ExPlace& x, u32 q, u8* page, u8* record, bool to_page);

}  // namespace MtkPages
