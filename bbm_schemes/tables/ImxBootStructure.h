// The i.MX boot structure (the DPS structure, word 0x400DB1B1) that the
// image carries in the first pages of its fourth-last block, patched per DUT
// by the skip schemes that serve these boot ROMs, and the placement of the
// blocks at the device end that the boot ROM finds by counting down.
//
// The structure's words are little-endian and addressed by their offset in
// the page's data stream; on the flash each 512 data bytes are followed by
// that sector's spare bytes, so an offset of 512 and more lies a sector's
// spare bytes further on (DpsHeaderWords). Sixteen entries {kind, block}
// name the blocks the boot ROM loads; kind 255 marks an unused entry.
#pragma once

#include "bbm/BBMgr_Skip.h"
#include "bbm_schemes/common/DpsHeaderWords.h"
#include "bbm_schemes/common/PartitionMapScheme.h"

namespace ImxBoot {

enum : u32 {
    SIGNATURE = 0x400DB1B1u,
    ENTRIES = 16,
    ENTRY0 = 96,       // entry j at 96 + 48j: kind at + 4, block at + 8
    ENTRY_STEP = 48,
    ENTRY_KIND = 4,
    ENTRY_BLOCK = 8,
    KIND_UNUSED = 255,
    FIELD_RESERVE_BLOCK = 52,  // physical block of the first reserve block
    FIELD_BAD_COUNT = 68,      // the DUT's listed bad blocks
    END_BLOCKS = 4,            // the structure is written into each of the last four blocks
};

// Each DUT's map: logical blocks below the skip reserve (device blocks -
// "BB: max allowed") by the skip walk from block 0 (class 40 without a
// message where it passes the device end on any DUT), the top end_blocks
// logical blocks counted down from the device end (the top one on the
// highest good block, the next on the good block below it, ...), the
// blocks between unmapped.
void MapSkipAndEnd(BadBlockMgr& mgr, PartitionCore::PerDutBlockMap& map, u32 end_blocks,
                   const char* file);

// The image's boot-structure pages in the host's work space: W[0 ..] holds
// the image's pages, then one area of the same size per DUT with that DUT's
// patched copy.
class BootCopies {
public:
    struct Geometry {
        u32 sector_spare;  // spare bytes after each 512 data bytes
        u32 pages;         // pages of the structure
        u32 area_bytes;    // bytes of each area (pages x the largest page served)
    };
    // A word written per DUT at a data-stream offset of page 0.
    struct Field {
        u32 offset;
        u32 value;
    };
    struct Entry {
        u32 kind;
        u32 block;
    };

    // Scheme objects live in memory that is not cleared.
    void Clear();
    // Fetches area_bytes image bytes from image_offset into W[0 ..]; the
    // work space must hold the image's area and the four DUT areas (class
    // 545, WorkSpaceImage), a short image is class 552.
    void Load(FlashProgAPI* host, const Geometry& geo, u32 page_bytes, u32 image_offset,
              const char* file);
    // The image's word at stream offset x of page 0.
    u32 ImageWord(u32 x) const;
    // Reads the sixteen entries; a used entry naming a block at or beyond
    // dev_blocks is class 552.
    void ReadEntries(FlashProgAPI* host, u32 dev_blocks, const char* file);
    // Every DUT area back to the image's pages.
    void RefreshCopies();
    // DUT d's copy: stream bytes 52 = reserve_phys, 68 = bad_count, the
    // extra fields, and each used entry's block replaced by map[block].
    void Patch(u32 d, const u32* map, u32 reserve_phys, u32 bad_count, const Field* extra,
               u32 extras);
    u8* Copy(u32 d) const { return m_ws + (u64)m_geo.area_bytes * (d + 1); }
    u8* CopyPage(u32 d, u32 page) const { return Copy(d) + (u64)page * m_page_bytes; }
    u32 Pages() const { return m_geo.pages; }
    bool Loaded() const { return m_ws != nullptr; }

    Entry m_entry[ENTRIES];

private:
    DpsHeaderWords View(u8* area) const {
        return DpsHeaderWords(area, m_geo.area_bytes, m_geo.sector_spare);
    }

    u8* m_ws;
    Geometry m_geo;
    u32 m_page_bytes;
};

// The frame of the skip schemes that carry the boot structure: the maps
// (MapSkipAndEnd over the last four blocks), the structure's pages of the
// last four blocks delivered per DUT, the copies refreshed for each set of
// devices and patched after detection.
class BootStructureSkip : public PartitionMapFrame<BBMgr_Skip> {
public:
    void NewDevicesNotify() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    // The maps, then each DUT's copy patched and sealed.
    void MapBlocks() override;

protected:
    BootStructureSkip(BB_SCHEME_CTOR_ARGS, const char* file);

    // First block of the skip reserve: device blocks - "BB: max allowed" -
    // 4 (class 553 when the device has no room for it).
    u32 ReserveStart();
    // Selects the last four blocks for programming, deselects the reserve
    // (ReserveStart .. device end - 5), selects the blocks below it only
    // with select_front, one commit.
    void SelectBootBlocks(bool select_front);
    // The extra fields the scheme writes per DUT, and its sector codes over
    // DUT d's copy once patched.
    virtual u32 ExtraFields(const BootCopies::Field** fields) {
        *fields = nullptr;
        return 0;
    }
    virtual void SealCopy(u32 d) = 0;

    BootCopies m_boot;
};

}  // namespace ImxBoot
