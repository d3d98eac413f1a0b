// Scheme "Skip BBT": the plain skip of "Skip Bad Blocks" (each logical block
// to the next good block from block 0), with block 0 of each device holding
// that device's logical-to-physical map in place of the image's block 0, so
// that the target finds its blocks without scanning for bad-block marks.
// The map has n = device blocks - "BB: max allowed" entries of 16 bits, most
// significant byte first, K = main bytes / 2 to a page from page 0 on; only
// the first n - L entries are written (L the DUT's listed bad blocks), every
// later entry position, the spare areas and the later pages read 0xFF.
#pragma once

#include "bbm/BBMgr_Skip.h"
#include "bbm_schemes/common/DutPageBuffers.h"

class BBMgr_Skip_BBT : public BBMgr_Skip {
public:
    BBMgr_Skip_BBT(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;

    // Entries fit 16 bits: physical blocks 0 .. 65535.
    enum : u32 { kMaxDeviceBlocks = 65536 };

    u32 m_SpecialEnd;  // "Special partition end block": blocks from it on are not programmed
    PerDutArrays<u16> m_MapTable_p;  // per DUT, entry i = physical block of logical block i
    DutPageBuffers m_MapPage_p;      // per DUT, the page delivered for block 0
    u32 m_MapEntries;                // n
};
