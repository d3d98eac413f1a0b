// "GBBM v2.2 for SMD Image Format": the user area is written block for block
// as in the GBBM2 layout, with six special blocks per socket in the reserved
// block area (RBA): two left erased, two UPCB blocks, two LPCB blocks. The
// control pages carry the partition-information page from the numbered
// partition options, maps of up to four sectors and, on 2048-byte pages of
// an 8-bit device, an EPIA page from options; on 2048-byte pages every built
// sector carries its code in its spare chunk. The page buffers are cut from
// the host's work space.
#pragma once

#include "bbm_schemes/xsr_gbbm/XsrScheme.h"

class BBMgr_GBBM22_SMDImageFormat : public XsrScheme {
public:
    explicit BBMgr_GBBM22_SMDImageFormat(BB_SCHEME_CTOR_ARGS);

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    ~BBMgr_GBBM22_SMDImageFormat() override;

    int PCBBufferGenerate() override;

    // Special blocks by index: the four bottom ones, then the two top ones.
    enum { kRba1 = 0, kRba2 = 1, kFirstUpcb = 2, kSecondUpcb = 3, kFirstLpcb = 4, kSecondLpcb = 5 };
    // Page buffers cut from the work space per socket.
    static constexpr u32 kWorkPages = 7 * MAX_SOCKET_NUM;
    static constexpr u32 kEpiaInfBytes = 252;

    u32 m_EPIAID;
    u32 m_EPIASize;
    u8 m_EPIAInf[512];

protected:
    // A scheme of this layout under another name (its debug lines).
    BBMgr_GBBM22_SMDImageFormat(BB_SCHEME_CTOR_ARGS, const char* className);

    const char* ReportFile() const override;
    void AfterSocketAllocated(int dut) override;
    // The map records the delivered map pages carry: two sectors on
    // 2048-byte pages, one otherwise.
    u32 MapLimit() const;

    const char* m_className;
    u8* m_pULockPCB[MAX_SOCKET_NUM];
    u8* m_pXSRPartPage[MAX_SOCKET_NUM];
    u8* m_pUBMP[MAX_SOCKET_NUM];
    u8* m_pLBMP[MAX_SOCKET_NUM];
    u8* m_pLockPCB[MAX_SOCKET_NUM];
    u8* m_pEPIAPage[MAX_SOCKET_NUM];
    u8* m_pULockPCB2[MAX_SOCKET_NUM];

private:
    void ReadEpiaText(const char* name, u8* dst);
};
