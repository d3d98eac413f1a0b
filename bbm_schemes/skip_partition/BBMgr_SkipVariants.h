// Plain skip variants: the skip scheme's placement under ids of their own.
// Every page is the image page; none of them computes a code.
//  - 23: the skip translation from block 0 and the skip counts, with only
//    the two-argument translation;
//  - 192: the whole skip core (both translations);
//  - 251: the skip scheme itself under its own class;
//  - 254: logical block 0 always on physical block 0, even when that block
//    is bad, which then neither fails the DUT nor counts against a
//    required-good area;
//  - 209: only block 0 of the image is programmed.
#pragma once

#include "bbm/BBMgr_Skip.h"
#include "bbm/SkipCore.h"

class BBMgr_Thales_Nav_Skip : public SkipCounts {
public:
    BBMgr_Thales_Nav_Skip(BB_SCHEME_CTOR_ARGS) : SkipCounts(BB_SCHEME_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void BlockNumTranslate(u32 logical, u32* physical) override { SkipTranslate(logical, physical, 0); }
    ~BBMgr_Thales_Nav_Skip() override;
};

class BBMgr_Skip_Monahans_ECC : public SkipCore {
public:
    BBMgr_Skip_Monahans_ECC(BB_SCHEME_CTOR_ARGS) : SkipCore(BB_SCHEME_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_Monahans_ECC() override;
};

class BBMgr_Skip_BCH24EC : public BBMgr_Skip {
public:
    BBMgr_Skip_BCH24EC(BB_SCHEME_CTOR_ARGS) : BBMgr_Skip(BB_SCHEME_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_BCH24EC() override;
};
