// Scheme "Skip with DPS", for 8-bit devices with 2048 + 64-byte pages (four
// sectors of 512 data and 16 spare bytes): the image goes by plain skipping
// from the device start, except its last four logical blocks, which go to
// the last four good blocks at the device end. Page 0 of those blocks
// carries the boot structure's header (DPS); each DUT receives it with the
// block numbers moved to where that DUT's blocks lie, its bad-block count,
// and each sector's code recomputed.
#pragma once

#include "bbm/SkipCore.h"
#include "bbm_schemes/common/DutPageBuffers.h"
#include "bbm_schemes/common/PartitionCore.h"

class BBMgr_Skip_DPS : public SkipCore {
public:
    enum { MARK_CODES = 56, END_BLOCKS = 4 };
    // Header fields, as data-stream offsets (DpsHeaderWords).
    enum {
        HDR_BLOCK = 52,       // a block number, translated forward
        HDR_BAD_COUNT = 68,   // the DUT's listed bad blocks
        HDR_ENTRY0 = 104,     // entries E0 .. E15, 48 bytes apart
        HDR_ENTRY_STEP = 48,
        HDR_ENTRIES = 16,
    };
    // Sector layout of the page and where each sector's code stands.
    enum { SECTOR_DATA = 512, SECTOR_SPARE = 16, SECTORS = 4, SECTOR_CODE = 518 };

    BBMgr_Skip_DPS(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    using SkipCore::BlockNumTranslate;
    // The last four logical blocks below NumBlocksProgGet are not read back.
    u32 NumBlocksReadGet() override { return FrontBlocks(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
    bool HasSpecialBBmark() override { return true; }
    SpecialBBmarkArray GetSpecialBBmark() override { return m_bb_mark_array; }
    ~BBMgr_Skip_DPS() override;
    // Logical blocks below the last four: the skip translation from start;
    // the last four: per DUT the (P - logical)-th good block counted down
    // from the device end (P = NumBlocksProgGet), whatever the start.
    void BlockNumTranslate(u32 logical, u32* physical, u32 start) override;

    // The code of one sector's 512 data bytes taken as 256 16-bit words,
    // word m = byte 2m + 256 x byte 2m + 1: line parities of the word
    // index bits in bits 0-15, column parities of the bit position in
    // bits 16-23, all inverted.
    static u32 make_ecc_256word(const u8* sector);

    DutPageBuffers m_dps_page;
    PartitionCore::MarkArray m_bb_mark_array;

private:
    // Logical blocks placed by plain skipping: all but the last four.
    u32 FrontBlocks();
    // Patches DUT d's copy of the header page.
    void PatchHeader(u32 d, u8* page);
};
