// "Samsung GBBM2": the image goes into the user block area block for block;
// a block that is bad on a socket gets its data in a replacement block of
// the reserved block area (RBA) at the end of the device, and every pair is
// listed in the block maps that the partition-control blocks carry: two at
// the bottom of the RBA (UPCB #1, UPCB #2) and one at the top of the device
// (the LPCB).
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_GBBM2 : public BadBlockMgr {
public:
    explicit BBMgr_GBBM2(BB_SCHEME_CTOR_ARGS);

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override;
    ~BBMgr_GBBM2() override;

    // Builds every socket's PCB pages and maps; nonzero when the host said
    // to stop after a socket failure.
    virtual int PCBBufferGenerate();
    // Chooses the special blocks and the replacement of every listed bad
    // block, for all four sockets.
    virtual int CalculateReplacementBlks();

    void SetSpareAreaValues(u8* page, u8* spare, u32 special_block);
    void SetSpareAreaValuesLargeDW(u8* page, u8* spare, u32 special_block);
    u32 SwapEndian(u32 value);

protected:
    // Number of special blocks per socket: UPCB #1, UPCB #2 and the LPCB.
    static constexpr u32 kSpecialBlocks = 3;

    void CheckGeometry();
    void AllocBuffers();
    void FreeBuffers();
    // Spare values of one built buffer by the page geometry, then the pair
    // swap that a 16-bit device may need.
    void FinishBuffer(u8* buf, u32 special_block);

    u8 m_bus_width;
    u32 m_usRBAStartNo;
    u32 m_usRBABlkAmount;
    u32 m_usUBAStartNo;
    u32 m_UnlockedAreaStartBlk;
    u32 m_ImgUserBlks;
    u32 m_UPCB1_blk[MAX_SOCKET_NUM];
    u32 m_UPCB2_blk[MAX_SOCKET_NUM];
    u32 m_LPCB_blk[MAX_SOCKET_NUM];
    u32 m_PCBPageBytes;
    u8* m_pULockPCB[MAX_SOCKET_NUM];
    u8* m_pLockPCB[MAX_SOCKET_NUM];
    u8* m_pUBMP[MAX_SOCKET_NUM];
    u8* m_pLBMP[MAX_SOCKET_NUM];
    u8* m_pScratch[MAX_SOCKET_NUM];
    u8* m_pFFPage;
};
