// Scheme "Voicemate2" (id 65): the later Voicemate2 layout on the shared
// machinery (Voicemate2Core.h): A0 the first good block from 65, A1 - A7
// pairs, A8 and A9 four-block regions, and 4 or 5 regions ("Voicemate2 -
// language cnt") of 398 blocks that end at the device end; the address
// blocks are each region's blocks 0, 1 and 68 (codes in 2, 3 and 69) and
// blocks 80 and 84, retargeted to A8 + 2 and A9 + 2 (codes in 81 and 85).
#pragma once

#include "bbm_schemes/vendor_fs/Voicemate2Core.h"

class BBMgr_Voicemate2_1 : public Voicemate2Core {
public:
    BBMgr_Voicemate2_1(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Voicemate2_1() override;

    u32 m_LanguageCnt;  // regions at the device end

protected:
    void SetLayout() override;
    void FixedSlots(int d) override;
    void DynamicSlots(int d) override;
    void FixedTranslate(u32 logical, u32* physical) override;
    void RetargetFixed() override;
};
