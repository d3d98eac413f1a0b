// What the reserved-block-area schemes with a per-DUT block map share: the
// areas, each DUT's map (physical block of each logical block, 0xFFFFFFFF
// where the DUT has none) and table page, the bad-block detection that
// builds both for every DUT, and the table page handed out per DUT.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm_schemes/tables/ReplaceTableCore.h"

class RbaTableScheme : public BadBlockMgr {
public:
    void BlockNumTranslate(u32 logical, u32* physical) override;
    bool BadBlocksReadNotify() override;

    u32 m_usRBAStartNo;    // first block of the reserved area (HYUNDAI: the block below it)
    u32 m_usRBABlkAmount;  // blocks of the reserved area
    u32 m_usUBAStartNo;    // first block of the user area
    u32 m_BBTBlk;          // logical block of the (main) table
    DutPageBuffers m_pBBTPageBuf;  // each DUT's table page
    PerDutArrays<u32> dwBlockMap;  // physical block of each logical block

protected:
    // file: the scheme's file text for the error reports.
    RbaTableScheme(BB_SCHEME_CTOR_ARGS, const char* file);

    // The base checks before the maps are built; true stops the job.
    virtual bool BaseChecks() { return BadBlockMgr::BadBlocksReadNotify(); }
    // DUT d's map, then its table page.
    virtual void MapBlocks(int d) = 0;
    virtual void BMPBufferGenerate(int d) = 0;

    // The maps (cleared to 0xFFFFFFFF) and the table pages (filled with
    // page_fill); false when the host has no memory for them.
    bool AllocMapsAndTables(u8 page_fill);
    // Page 0 of a table block: each DUT's own table page, nothing for a DUT
    // whose map was not built.
    void TablePagesPerDut(u32 block, DATA_MODE_E& mode, u8** data);
    // The start of DUT d's map: a bad block 0 fails the DUT, and every bad
    // block below the reserved area gets its replacement, handed out from
    // the device's last block down (what was used in *use). Returns the map.
    u32* ReplaceBelowReserve(int d, ReplaceTableCore::AreaUse* use);
    // DUT d's table in the main area of its page, zero after it: signature,
    // count and next reserved block, then {bad block, replacement} for
    // each bad block below the reserved area, 32 bits each in `order`.
    enum : u32 { kTableHeaderBytes = 12, kTableEntryBytes = 8 };
    void WriteReplaceTable(int d, ReplaceTableCore::FieldOrder order, u32 signature, u32 count, u32 next);

    // DUTs whose map was built at the last bad-block detection.
    u8 m_MapBuilt[MAX_SOCKET_NUM];
    const char* m_File;
};
