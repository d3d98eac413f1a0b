// Scheme "Skip PalmOne": plain skipping from block 0; page 15 of logical
// block 0 is replaced on each DUT by a page listing that DUT's bad blocks
// between two marker words, protected by a 32-bit CRC in the spare area. A
// DUT with more than two bad blocks among blocks 0 to 3 fails.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm_schemes/common/DutPageBuffers.h"

class BBMgr_Skip_PalmOne : public BadBlockMgr {
public:
    enum { LIST_BLOCK = 0, LIST_PAGE = 15 };

    BBMgr_Skip_PalmOne(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    // Skip translation from block 0; a result at or beyond the device end
    // is class 40 on any DUT.
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_PalmOne() override;

    void MapBlocks();
    // Builds DUT d's list page into m_list_page[d].
    void BuildListPage(u32 d);
    // Byte offset of the CRC in the list page.
    u32 CrcOffset() const;

    // The list page's CRC (ecc/CRC32.h).
    static u32 calc_crc(const u8* buffer, u32 length);

    // Per DUT, from the host: the high and low bytes of each listed bad
    // block (one entry per device block), the list itself (room for half
    // the device's blocks) and the list page.
    PerDutArrays<u8> m_bb_hi;
    PerDutArrays<u8> m_bb_lo;
    PerDutArrays<u32> m_bb_list;
    u32 m_list_head;
    u32 m_list_tail;
    DutPageBuffers m_list_page;
    u32 m_list_cnt[MAX_SOCKET_NUM];
};
