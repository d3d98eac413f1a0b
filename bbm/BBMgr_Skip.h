// Scheme "Skip Bad Blocks": each logical block goes to the next good block,
// counting each DUT's bad blocks separately. Base of the skip family.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_Skip : public BadBlockMgr {
public:
    BBMgr_Skip(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The three-argument form with start 0, through the virtual table.
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    ~BBMgr_Skip() override;
    // Added after the destructor: skip translation from block start. A
    // result at or beyond the device end is class 40 on any DUT.
    virtual void BlockNumTranslate(u32 logical, u32* physical, u32 start);
};
