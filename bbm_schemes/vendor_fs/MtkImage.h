// Image reads of the MTK family's schemes: tables, headers and records the
// image holds outside the page being programmed. Offsets are raw image
// bytes (every page main then spare area). The values are little-endian as
// the target reads them: on a 16-bit part the bytes of each pair are
// exchanged first.
#pragma once

#include "FlashProgAPI.h"
#include "nand_types.h"

class MtkImage {
public:
    MtkImage() = default;
    void Set(FlashProgAPI* host, const char* file, u64 image_bytes, bool swap_pairs) {
        m_host = host;
        m_file = file;
        m_bytes = image_bytes;
        m_swap = swap_pairs;
    }
    u64 Bytes() const { return m_bytes; }
    // True when [offset, offset + length) lies inside the image.
    bool Inside(u64 offset, u64 length) const {
        return offset <= m_bytes && length <= m_bytes - offset;
    }
    // Copies `length` bytes (an even length on a 16-bit part) to dst in the
    // target's byte order. A range outside the image is class 552 "bad image
    // content: <what> lies outside the image"; fewer bytes delivered class
    // 552 "ImageBufGet Failed".
    void Read(u64 offset, u32 length, u8* dst, const char* what) const;
    // The same without a report: false when the range passes the image's
    // end or the host delivers fewer bytes (dst is then incomplete).
    bool TryRead(u64 offset, u32 length, u8* dst) const;
    u32 ReadLE32(u64 offset, const char* what) const;

private:
    FlashProgAPI* m_host = nullptr;
    const char* m_file = nullptr;
    u64 m_bytes = 0;
    bool m_swap = false;
};

// The header at the first block of a file-system region in the image: the
// words the FMD 5 layouts of the family place the region by (little-endian
// as the target reads them).
struct MtkRegionHeader {
    enum {
        BYTES = 48,     // the header before the region's entry table
        MAX_GROUPS = 8  // replacement groups of a region
    };
    u32 first;               // its first logical block
    u32 header_blks;         // word 0: blocks before the map area
    u32 groups;              // GroupNum
    u32 entries;             // PhysicalBlkNum
    u32 data_blks;           // DataBlknum
    u32 reserve_start;       // RvdBlkStartAddr
    u32 mapping_table_size;  // bytes of the mapping table

    static MtkRegionHeader Parse(u32 first, const u8* hdr) {
        return {first, GetLE32(hdr), GetLE32(hdr + 4), GetLE32(hdr + 8),
                GetLE32(hdr + 12), GetLE32(hdr + 20), GetLE32(hdr + 28)};
    }
};
