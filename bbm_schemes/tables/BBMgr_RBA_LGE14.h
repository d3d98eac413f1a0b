// Reserved-block-area scheme "RBALGE14": user block m is programmed into
// physical block m + 1 (blocks 1 to 959), a bad one into a good block of
// the reserved area from block 960 up, handed out from the device's last
// block downward. One table page (page 0 of physical block 0, the image's
// logical block 959) tells the target which block replaces which, all
// fields least significant byte first:
//
//   bytes 0-3    signature 0x8192A5A6
//   bytes 4-7    bad blocks below the reserve plus reserved blocks passed over
//   bytes 8-11   the next reserved block to hand out
//   12 + 8e      entry e: bad block, then its replacement; 0x00 after
//
// Every page the scheme builds is a run of 528-byte sectors (512 data bytes,
// then that sector's 16 spare bytes); the table runs over the sectors' data
// parts. Spare bytes 0-5 of each sector are 0xFF, bytes 6-15 its
// Reed-Solomon parity over GF(2^10). The other pages of block 0 are filler
// pages: zero data with the same sector code.
#pragma once

#include "HostMemHolder.h"
#include "bbm_schemes/tables/RbaTableScheme.h"
#include "ecc/ReedSolomon10.h"

class BBMgrRBALGE14 : public RbaTableScheme {
public:
    BBMgrRBALGE14(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    ~BBMgrRBALGE14() override;

    // The sector code of one 528-byte sector: spare bytes 6 .. 15 (sector
    // bytes 518 .. 527) get the parity of data bytes 0 .. 511 and spare bytes
    // 0 .. 5, as they lie in the sector.
    void Calculate_ECC(u8* sector) const;

    struct BadBlkInfo {
        u32 dwSignature;
        u32 dwBadBlkCnt;
        u32 dwReDirectBlkIdx;
    };

    u32 m_ImgUserBlks;          // logical user blocks (= the table's logical block)
    HostMemHolder m_PBankpage;  // the filler page, shared by all DUTs
    BadBlkInfo m_stBadBlkInfo[MAX_SOCKET_NUM];

protected:
    // Block 0 is no reason to stop here: MapBlocks fails that socket and
    // still builds its table.
    bool BaseChecks() override { return BaseBadBlockChecks(false); }
    void MapBlocks(int d) override;
    void BMPBufferGenerate(int d) override;

private:
    // A page buffer whose main area holds the table bytes in one run laid
    // out as sectors: the data parts, 0xFF spare bytes and the sector codes.
    void LayOutSectors(u8* page) const;

    // The sector code: eight parity symbols, roots a^1 .. a^8.
    ReedSolomon10 m_Rs;
};
