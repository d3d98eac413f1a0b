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
#include "bbm_schemes/tables/RbaTableScheme.h"

class BBMgrRBALGE25 : public RbaTableScheme {
public:
    BBMgrRBALGE25(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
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

    u32 m_ImgUserBlks;  // logical user blocks (= the main table block)
    u32 m_BBTDupBlk;    // logical block of the duplicate copy
    BadBlkInfo m_stBadBlkInfo[MAX_SOCKET_NUM];
    HostMemHolder m_pFillPageBuf;  // the filler page, shared by all DUTs

protected:
    // The fixed geometry of the derived scheme: main table block and first
    // reserved block.
    BBMgrRBALGE25(BB_SCHEME_CTOR_ARGS, u32 bbt_blk, u32 rba_start, const char* class_name);
    void MapBlocks(int d) override;
    void BMPBufferGenerate(int d) override;

    u32 m_FixedBBTBlk;
    u32 m_FixedRBAStart;
    const char* m_ClassName;
};

class BBMgrRBALGE22 : public BBMgrRBALGE25 {
public:
    BBMgrRBALGE22(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgrRBALGE22() override;
};
