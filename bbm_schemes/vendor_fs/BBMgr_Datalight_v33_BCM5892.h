// "FlashFX Pro 3.3 with BCM5892": the FlashFX Pro 3.3 layout whose header
// pages carry a signature, the inverted software code of each 512-byte
// sector and a 2-byte code over the signature in their spare area, as that
// target's boot code checks them.
#pragma once

#include "bbm_schemes/vendor_fs/BBMgr_Datalight_v33.h"

class BBMgrDatalight_v33_BCM5892 : public BBMgrDatalight_v33 {
public:
    explicit BBMgrDatalight_v33_BCM5892(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;

protected:
    void InitializeVariant() override;
    void HeaderPageDone(u8* page) override;

    u16 m_ECCStoreFrom;
};
