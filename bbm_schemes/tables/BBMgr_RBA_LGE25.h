// Reserved-block-area schemes "RBALGE25" and "RBALGE22": the image goes
// block for block into the user area from block 0; a bad user block is
// programmed into a good block of the reserved area at the top of the
// device, handed out from the device's last block downward. Two copies of a
// table page (page 0 of the two table blocks just above the user area) tell
// the target which block replaces which, all fields big-endian:
//
//   bytes 0-3    signature 0x8192A5A7
//   bytes 4-7    bad blocks below the table plus reserved blocks passed over
//   bytes 8-11   the next reserved block to hand out
//   12 + 8e      entry e: bad block, then its replacement (blocks below the
//                reserved area only); 0x00 to the end of the main area
//
// Every 512-byte sector of the table page and of the filler pages (the
// other pages of the table blocks, main area 0x00) carries the 4-bit BCH
// code of the sector and its nine free spare bytes in spare bytes 9 to 15.
#pragma once

#include "HostMemHolder.h"
#include "bbm/BadBlockMgr.h"
#include "bbm_schemes/tables/ReplaceTableCore.h"

class BBMgrRBALGE25 : public BadBlockMgr {
public:
    BBMgrRBALGE25(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    ~BBMgrRBALGE25() override;

    // The sector code of one whole page in the device's geometry: spare bytes
    // 16i + 9 .. 16i + 15 get the code of main bytes 512i .. 512i + 511 and
    // spare bytes 16i .. 16i + 8, as they lie in the buffer.
    void SetSpareAreaValues(u8* main, u8* spare);

    struct BadBlkInfo {
        u32 dwSignature;
        u32 dwBadBlkCnt;
        u32 dwReDirectBlkIdx;
    };

    u32 m_usRBAStartNo;    // first block of the reserved area
    u32 m_usRBABlkAmount;  // blocks of the reserved area
    u32 m_usUBAStartNo;    // first block of the user area
    u32 m_ImgUserBlks;     // logical user blocks (= the main table block)
    u32 m_BBTBlk;          // logical block of the main table copy
    u32 m_BBTDupBlk;       // logical block of the duplicate copy
    DutPageBuffers m_pBBTPageBuf;  // each DUT's table page
    BadBlkInfo m_stBadBlkInfo[MAX_SOCKET_NUM];
    PerDutArrays<u32> dwBlockMap;  // physical block of each logical block
    HostMemHolder m_pFillPageBuf;  // the filler page, shared by all DUTs

protected:
    // The fixed geometry of the derived scheme: main table block and first
    // reserved block.
    BBMgrRBALGE25(BB_SCHEME_CTOR_ARGS, u32 bbt_blk, u32 rba_start, const char* class_name);
    void MapBlocks(int d);
    void BMPBufferGenerate(int d);

    u32 m_FixedBBTBlk;
    u32 m_FixedRBAStart;
    const char* m_ClassName;
    // DUTs whose map was built at the last bad-block detection.
    u8 m_MapBuilt[MAX_SOCKET_NUM];
};

class BBMgrRBALGE22 : public BBMgrRBALGE25 {
public:
    BBMgrRBALGE22(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgrRBALGE22() override;
};
