// Scheme "File System style": every image block keeps its block number; a
// block that is bad on a device is replaced by a block of the reserved
// block area (RBA) at the end of the device. Each device's replacement map
// is written into page 0 of block 0, behind the image's own first 8 bytes:
// one record per listed bad block, {bad block, replacement}, 16 bits each,
// least significant byte first (a 16-bit part whose image words the host
// does not swap, host setting 8 off, stores them most significant byte
// first), then 0xFF to the end of the page.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm_schemes/tables/ReplaceTableCore.h"

class BBMgrFS : public BadBlockMgr {
public:
    BBMgrFS(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    ~BBMgrFS() override;

    // Builds every DUT's replacements and map; true when a socket failed
    // and the host said stop.
    bool BMPBufferGenerate();

    u32 m_usRBAStartNo;    // first block of the reserved block area
    u32 m_usRBABlkAmount;  // its size
    u32 m_MapPageBytes;    // one page with its spare area
    DutPageBuffers m_MapPage_p;  // the map page of each DUT
    DutPageBuffers m_Page0_p;    // block 0 page 0 as delivered

    // DUTs failed because a replacement lies beyond the device: they keep
    // the logical block numbers.
    u8 m_MapFailed[MAX_SOCKET_NUM];
};
