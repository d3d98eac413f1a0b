// Scheme "HYUNDAI": a reserved-block-area scheme whose target keeps its
// bad-block table in the device's last two blocks (page 0 of each, the
// same page in both) and its replacement blocks just below them, 20 per
// 1024 device blocks. Bad user blocks are programmed into the reserve,
// handed out from the block below the table copies downward. The page:
//
//   bytes 0-1   81 7E
//   bytes 2-3   reserve blocks used (handed out or passed over), LSB first
//   4 + 4e      entry e: bad block, replacement (0 for a bad block of the
//               reserve), 16 bits each, LSB first; 0xFF to the main end
//   spare 6-8   the complemented 3-byte Hamming code of main bytes 0-511;
//               every other spare byte 0xFF
#pragma once

#include "bbm_schemes/tables/RbaTableScheme.h"

class BBMgrHYUNDAI : public RbaTableScheme {
public:
    BBMgrHYUNDAI(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    ~BBMgrHYUNDAI() override;

    struct BadBlkInfo {
        u16 dwSignature;
        u16 dwBadBlkCnt;
    };

    // m_usRBAStartNo is the block below the reserve's first; m_BBTBlk and
    // m_BBTDupBlk are the logical (and physical) blocks of the two copies.
    u32 m_BBTDupBlk;
    BadBlkInfo m_stBadBlkInfo[MAX_SOCKET_NUM];

protected:
    void MapBlocks(int d) override;
    void BMPBufferGenerate(int d) override;
};
