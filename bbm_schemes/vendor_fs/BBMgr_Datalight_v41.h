// The FlashFX Pro 4.1 schemes: the FlashFX Pro 3.0 layout
// (BBMgr_Datalight_v3.h) whose BMP pages carry spare content that a 4.1
// driver checks.
// - "Datalight FlashFX Pro 4.1": a block-status byte and two copies of the
//   driver's software code of the page's sectors (none with the device's
//   hardware ECC);
// - "FlashFX Pro 4.1 with OMAP": spare byte 3 cleared; the first blocks are
//   written with the device's on-chip ECC off, the others with it on.
#pragma once

#include "bbm_schemes/vendor_fs/BBMgr_Datalight_v3.h"

class BBMgrDatalight_v41 : public BBMgrDatalight_v3 {
public:
    explicit BBMgrDatalight_v41(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    ~BBMgrDatalight_v41() override;

    // The three bytes stored for a sector from its DclEccGenerate word.
    static void CodeBytes(u32 code, u8* out);

protected:
    u16 m_ECC1Pos;
    u16 m_ECC2Pos;
    u16 m_BlockStatusPos;
    u8 m_HWECC;
    u8 m_HeaderECC;
};

class BBMgrDatalight_v41_OMAP : public BBMgrDatalight_v3 {
public:
    explicit BBMgrDatalight_v41_OMAP(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    u32 QueryExpOnChipECCState(int block) override;
    ~BBMgrDatalight_v41_OMAP() override;

protected:
    u32 m_OMAPECCBlocks;
    u16 m_ECCStorePos;
};
