// Scheme "None": the image block for block, without regard to bad blocks.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_None : public BadBlockMgr {
public:
    BBMgr_None(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // No checks: a bad block 0, too many bad blocks or a bad required-good
    // area never fail a socket.
    bool BadBlocksReadNotify() override { return false; }
    ~BBMgr_None() override;
};
