// Scheme "EMP File System for SDKR2A" (id 146): plain skipping from block 0;
// the target file system's two fixed blocks must be good, block 0 (the
// MBBS block) and block 1 (the IFBS block). The scheme gives StdNand a
// fixed special bad-block-mark array.
#pragma once

#include "HostMemHolder.h"
#include "bbm/SkipCore.h"

class BBMgr_EMP_SDKR2A : public SkipCounts {
public:
    enum { MARK_BYTES = 18 };

    BBMgr_EMP_SDKR2A(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    // Skip translation from block 0; class 40 at the device end on any DUT.
    void BlockNumTranslate(u32 logical, u32* physical) override { SkipTranslate(logical, physical, 0); }
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return true; }
    SpecialBBmarkArray GetSpecialBBmark() override { return m_SpecialBBMark_p.words(); }
    ~BBMgr_EMP_SDKR2A() override;

    HostMemHolder m_SpecialBBMark_p;
};
