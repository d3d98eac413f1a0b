// Scheme "Monahans BBM": every image block stays at its own block number
// unless it is bad on that device; a bad block goes to a replacement block
// of the reserved area at the top of the device. The boot ROM finds the
// replacements in the relocation table ('NR' table) at the start of the
// last page of block 0, written per socket:
//
//   bytes 0-1  signature 'N' 'R'
//   bytes 2-3  number of records in the socket's bad-block list
//   4 + 4j     record j: bad block, then its replacement (0xFFFF when the
//              bad block itself lies in the reserved area)
//   ...        0xFF up to byte 4 + 4 x reserved blocks; the image's bytes
//              from there to the end of the page (spare area included)
//
// Every value is 16-bit little-endian as the target reads the device: an
// 8-bit part stores the bytes in that order, a 16-bit part one value per
// bus word. The spare area can carry the table page's 6-byte code per
// 512-byte sector at spare bytes 40-63 (option "Spare area").
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm_schemes/tables/ReplaceTableCore.h"

class BBMgr_Monahans : public BadBlockMgr {
public:
    BBMgr_Monahans(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Monahans() override;
    // Added after the destructor; the start block is not used.
    virtual void BlockNumTranslate(u32 logical, u32* physical, u32 start);

    // Option names.
    static const char* const m_spec_func_reserved_blocks;   // "MON: Number of Reserved blocks"
    static const char* const m_spec_func_force_fill_ff;     // "MON: Force filling FF to reserved bad block tables"
    static const char* const m_spec_func_next_reserved;     // "MON: Next Block of Reserved Area"

    u32 m_ReservedBlocks;  // size of the reserved area
    u32 m_ReservedTop;     // block above the reserved area
    u8 m_UpdateEcc;        // the table page's spare code is written
    u8 m_ForceFillFF;      // pages before the table page in block 0 stay erased
    PerDutArrays<u32> m_Replace_p;  // replacement of list record j
    DutPageBuffers m_TablePage_p;  // one raw page per DUT

    // Records of each DUT whose replacement was computed at the last
    // bad-block detection (0 for a DUT failed for too many bad blocks).
    u32 m_ReplaceValid[MAX_SOCKET_NUM];
    // DUTs whose table page was built at the last bad-block detection.
    u8 m_TableBuilt[MAX_SOCKET_NUM];
    // The names the composite relocation schemes use for the reserve: the
    // block above it and its size.
    u32& m_NextReservedBlk = m_ReservedTop;
    u32& m_ReservedBlks = m_ReservedBlocks;

protected:
    // The class's name in its debug texts ("BBMgr_Monahans").
    BBMgr_Monahans(BB_SCHEME_CTOR_ARGS, const char* class_name, const char* file);
    // The reserve's options: its size, "Spare area", ReadCodeOptions, the
    // force-fill option and the block above the reserve, each checked.
    virtual void ReadReserveOptions();
    // Options read after "Spare area" (none here).
    virtual void ReadCodeOptions() {}
    // The reserve's size from `option` (missing or larger than the device:
    // class 553 with the given texts), and the room for its table.
    void ReadReservedCount(const char* option, const char* missing, const char* over);
    // An area of the reserve's size from block `first` lies inside the
    // device and above every image block.
    bool AreaFits(u32 first);
    // Replacements of DUT d's first `listed` records into m_Replace_p[d]:
    // top-down from the block above the reserve.
    virtual void AssignReplacements(int d, u32 listed);
    // Writes the spare code of the finished table page.
    virtual void TableSpareCode(u8* page);
    // Builds DUT d's table page from its list and replacements.
    void BuildTable(int d);
    // Stores six code bytes at spare bytes 40 + 6s .. 45 + 6s, with the
    // byte pairs exchanged when swap is set; a sector whose bytes would not
    // fit the spare area is left out.
    void StoreSectorCode(u8* page, u32 sector, const u8* code, bool swap);

    // The boot ROM's 30-byte code of the page's first 2080 bytes at spare
    // bytes 32 to 61, last code byte first; on a 16-bit part in pairs (code
    // bytes 28, 29 first), computed over the page with its byte pairs
    // exchanged when swap_data is set.
    void StoreBootRomCode(u8* page, bool swap_data);
    // Spare bytes 8 to 15 of every sector's 16 set to 0xFF.
    void ClearSectorSpares(u8* page);

    const char* m_ClassName;
    const char* m_File;
    // A bus width without a table layout is an error, not a debug line.
    u8 m_UnsupportedBusFails;
};
