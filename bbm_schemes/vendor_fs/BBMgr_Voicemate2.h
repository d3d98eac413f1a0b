// Scheme "Voicemate2" (id 51): the first Voicemate2 layout on the shared
// machinery (Voicemate2Core.h): eight dynamic regions A0 - A7 from block
// 65, three regions of 398 blocks from S = D - 1524, a tail area of the
// last 330 blocks; the address blocks are each region's blocks 0, 1 and 68
// (codes in 2, 3 and 69) and block 79, retargeted to A7 + 2 (codes in 80).
#pragma once

#include "bbm_schemes/vendor_fs/Voicemate2Core.h"

class BBMgr_Voicemate2 : public Voicemate2Core {
public:
    BBMgr_Voicemate2(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Voicemate2() override;

protected:
    void SetLayout() override;
    void FixedSlots(int d) override;
    void DynamicSlots(int d) override;
    void FixedTranslate(u32 logical, u32* physical) override;
    void RetargetFixed() override;
};
