// "Datalight FlashFX Tera": the dBBM reserved area (DbbmScheme.h) with 20
// reserved blocks per 1024 and the header in logical block image blocks - 1,
// received by the upper of the two header blocks (the highest good block);
// its header pages carry a signature, C2 C2 and the inverted software code
// of each 512-byte sector in their spare area.
#pragma once

#include "bbm_schemes/vendor_fs/DbbmScheme.h"

class BBMgr_Datalight_FlashFX_Tera : public DbbmScheme {
public:
    explicit BBMgr_Datalight_FlashFX_Tera(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

protected:
    void InitializeVariant() override;
    void HeaderPageDone(u8* page) override;

    u32 m_ECCStoreFrom_Byte;
};
