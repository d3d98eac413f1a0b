// Word access to the boot structure's header (the DPS structure) that a
// boot loader reads from page 0 of its boot blocks.
//
// The boot loader sees the page as its controller delivers it: the sector
// data bytes end to end (the data stream), and it addresses the header's
// 32-bit little-endian words by their offset in that stream. On the flash
// the page is interleaved: each sector's data bytes are followed by that
// sector's spare bytes. So a stream offset x lies in sector x / data at
// byte x % data of that sector; past the first sector's data bytes it lies
// that sector's spare bytes further on (with 512 + 16-byte sectors, stream
// offset 528 is page byte 544).
//
// The schemes that rewrite the header per socket patch their copy of the
// page through this view; every byte of a word is placed by itself, so a
// word across a sector's end is split round that sector's spare bytes.
#pragma once

#include "nand_types.h"

class DpsHeaderWords {
public:
    // page: page_bytes bytes of the page as programmed (main then spare
    // bytes in the interleaved layout); each sector sector_data data bytes
    // followed by sector_spare spare bytes.
    DpsHeaderWords(u8* page, u32 page_bytes, u32 sector_spare, u32 sector_data = 512)
        : m_page(page), m_page_bytes(page_bytes), m_sector_spare(sector_spare),
          m_sector_data(sector_data) {}

    // Page byte of data-stream offset x (64-bit: past the page for a large x).
    u64 PageOffset(u32 x) const {
        const u64 sector = x / m_sector_data;
        return sector * (m_sector_data + m_sector_spare) + x % m_sector_data;
    }
    // Page byte at which sector s begins.
    u64 SectorStart(u32 s) const { return (u64)s * (m_sector_data + m_sector_spare); }

    // The little-endian word at stream offset x; false (value untouched)
    // when a byte of it lies past the page.
    bool Get(u32 x, u32* value) const {
        u32 v = 0;
        for (u32 i = 0; i < 4; ++i) {
            const u64 at = PageOffset(x + i);
            if (x + i < x || at >= m_page_bytes) return false;
            v |= (u32)m_page[at] << (8 * i);
        }
        *value = v;
        return true;
    }
    // Writes value at stream offset x; false (nothing written) when a byte
    // of it lies past the page.
    bool Put(u32 x, u32 value) {
        for (u32 i = 0; i < 4; ++i)
            if (x + i < x || PageOffset(x + i) >= m_page_bytes) return false;
        for (u32 i = 0; i < 4; ++i) m_page[PageOffset(x + i)] = (u8)(value >> (8 * i));
        return true;
    }

private:
    u8* m_page;
    u32 m_page_bytes;
    u32 m_sector_spare;
    u32 m_sector_data;
};
