// The host's description of the slice of the device image that a Program,
// Verify or Read call covers: a buffer holding whole image blocks (every page
// main area then spare area), or for a streamed slice the stream position.
#pragma once

#include "nand_types.h"

// Kinds of slice.
enum IMAGE_PAGE_KIND_E : u32 {
    IMAGE_PAGE_KIND_BUFFER = 1,
    IMAGE_PAGE_KIND_STREAM = 4,
};

struct ImagePageInfo {
    u8* beg_data_p;   // first byte of the slice buffer
    u8* end_data_p;   // last valid byte of the slice buffer
    u32 beg_addr;     // image byte offset of beg_data_p, low 32 bits
    u32 beg_addr_hi;  // image byte offset of beg_data_p, high 32 bits
    u32 start_blk;    // first logical block of the slice
    u32 num_blks;     // number of blocks in the slice
    u32 kind;         // IMAGE_PAGE_KIND_E
    u64 stream_addr;  // streamed slice: stream address; all ones = use beg_addr_hi << 32 | beg_addr
};

// The image byte offset of the slice buffer's first byte.
inline u64 ImagePageInfoBegAddr(const ImagePageInfo& info) {
    return ((u64)info.beg_addr_hi << 32) | info.beg_addr;
}
