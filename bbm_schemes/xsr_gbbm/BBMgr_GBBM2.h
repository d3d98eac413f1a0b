// "Samsung GBBM2": the image goes into the user block area block for block;
// a block that is bad on a socket gets its data in a replacement block of
// the reserved block area (RBA) at the end of the device, and every pair is
// listed in the block maps that the partition-control blocks carry: two at
// the bottom of the RBA (UPCB #1, UPCB #2) and one at the top of the device
// (the LPCB).
#pragma once

#include "bbm_schemes/xsr_gbbm/XsrScheme.h"

class BBMgr_GBBM2 : public XsrScheme {
public:
    explicit BBMgr_GBBM2(BB_SCHEME_CTOR_ARGS);

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    ~BBMgr_GBBM2() override;

    int PCBBufferGenerate() override;

    void SetSpareAreaValuesLargeDW(u8* page, u8* spare, u32 special_block);
    u32 SwapEndian(u32 value);

protected:
    // Special blocks per socket: UPCB #1, UPCB #2 and the LPCB.
    enum { kUpcb1 = 0, kUpcb2 = 1, kLpcb = 2 };

    const char* ReportFile() const override;
    // The geometries this scheme's pages fit.
    virtual GeometryRule Geometry() const;
    // Options a scheme of this layout reads after the unlocked-area line.
    virtual void ReadSchemeOptions() {}
    void SpareSmallX16(u8* page, u8* spare, u32 special_block) override;
    void SpareLarge(u8* page, u8* spare, u32 special_block) override;

    // A 16-bit device's 512-word pages get the 8-bit spare values too.
    bool m_smallSpareAnyWidth;
    u8* m_pULockPCB[MAX_SOCKET_NUM];
    u8* m_pLockPCB[MAX_SOCKET_NUM];
    u8* m_pUBMP[MAX_SOCKET_NUM];
    u8* m_pLBMP[MAX_SOCKET_NUM];
};
