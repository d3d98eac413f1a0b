// Scheme "Samsung Windows CE style" (id 16), for 16-bit parts: image blocks
// keep their numbers, a bad block takes a block counted down from the top
// of the device, and the highest good block of each device (the table
// block, logical block T = device blocks - "BB: max allowed" - 1) holds the
// BBFI table. The image is shifted by one page: the image's first page
// goes to page 0 of the table block, every other device page holds the
// image page after its own position.
//
// BBFI table: pages 1 .. ppb - 1 of the table block, in 16-bit slots, each
// value low byte first. Slot 0 the count (the table block's search and the
// listed blocks stepped over or replaced), slot j + 1 device block j: FFFF
// when good, else its replacement. The entries fill each page's main area
// (b slots) and step over its spare area (s slots), which on every full
// page is the image's first page's spare area with bytes 8-10 the 3-byte
// Hamming code of the page's first 512 bytes.
#pragma once

#include "HostMemHolder.h"
#include "bbm/BadBlockMgr.h"
#include "bbm_schemes/common/DutPageBuffers.h"

class BBMgr_SamMS : public BadBlockMgr {
public:
    BBMgr_SamMS(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_SamMS() override;

    // Byte offset of device block j's entry in a table buffer.
    u32 GetPointerToBlockInBBFI(u32 j) const;

    u32 m_BBFIBlock[MAX_SOCKET_NUM];  // the table block
    u32 m_BBFICount[MAX_SOCKET_NUM];
    DutPageBuffers m_BBFI_p;          // each DUT's table, ppb - 1 pages
    HostMemHolder m_ImagePage0_p;     // the image's first page
    HostMemHolder m_NextPage_p;       // an image page after the slice
    HostMemHolder m_Page0Spare_p;     // the first page's spare area
    u32 m_BBFIBytes;
    u32 m_SpareBytes;

private:
    u32 SlotOffset(u32 slot) const;
    u32 TableBlock() const { return m_dev_blocks - m_blk_bad_max - 1; }
    void BuildTable(int d);
    bool TooMany(int d);
};
