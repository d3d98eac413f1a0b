// Scheme "Skip Bad Blocks": each logical block goes to the next good block,
// counting each DUT's bad blocks separately. Base of the skip family: the
// skip core (bbm/SkipCore.h) under its registration.
#pragma once

#include "bbm/SkipCore.h"

class BBMgr_Skip : public SkipCore {
public:
    BBMgr_Skip(BB_SCHEME_CTOR_ARGS) : SkipCore(BB_SCHEME_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    ~BBMgr_Skip() override;
};
