// Scheme "MTK_MTD_MP" (id 214) for HiFFS targets: image blocks keep their
// numbers, a bad block's data goes to a block of the reserved area at the
// device end, handed out from the top down, and the first two good blocks
// of that area receive the area's map (common/HiffsMap.h) in page 0. Two
// logical blocks of the image, which the image leaves empty, stand for the
// map blocks; the rest of the reserve is programmed only with replacements.
//
// Map slots: the map blocks kMapBlock, bad reserved blocks kBad, a
// replacement the user block it holds, free blocks kFree (the slots of
// the m_blk_bad_max + 2 reserved blocks) or kNoBlock (past the device).
// The second map block's page is sequence 1, the first's sequence 0.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm/HeapArray.h"

class BBMgr_TD_HIFFS : public BadBlockMgr {
public:
    BBMgr_TD_HIFFS(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_TD_HIFFS() override;

    u32 m_MapLogBlk_1;  // logical blocks that stand for the map blocks
    u32 m_MapLogBlk_2;
    u32 m_RsvStart;     // first block of the reserved area
    u32 m_Map_PhyBlk_1[MAX_SOCKET_NUM];  // second good block of the area
    u32 m_Map_PhyBlk_2[MAX_SOCKET_NUM];  // first good block of the area
    HeapArray<u8> m_MapPage1_p[MAX_SOCKET_NUM];    // page 0 of the first map block
    HeapArray<u8> m_MapPage2_p[MAX_SOCKET_NUM];    // page 0 of the second map block

private:
    void BuildMaps(int d);
};
