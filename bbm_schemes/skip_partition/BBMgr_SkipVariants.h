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

class BBMgr_Skip_with_Check_image_ECC : public BBMgr_Skip {
public:
    BBMgr_Skip_with_Check_image_ECC(BB_SCHEME_CTOR_ARGS) : BBMgr_Skip(BB_SCHEME_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    using BBMgr_Skip::BlockNumTranslate;
    // The base checks without the block-0 rule: a bad block 0 neither fails
    // the DUT nor counts against a required-good area.
    bool BadBlocksReadNotify() override { return BaseBadBlockChecks(false); }
    // Erase goes through the translation.
    bool NeedBBMStyleErase() override { return true; }
    ~BBMgr_Skip_with_Check_image_ECC() override;
    // Logical block 0 is physical block 0 on every DUT, whatever the lists
    // say; the other blocks skip as BBMgr_Skip does, a bad block 0 included
    // (with block 0 bad, logical 1 goes to block 2 and block 1 stays unused).
    void BlockNumTranslate(u32 logical, u32* physical, u32 start) override;
};

class BBMgr_Block0OnlyType : public BBMgr_Skip {
public:
    BBMgr_Block0OnlyType(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The base Initialize, then only block 0 selected in the host's program
    // list (program, verify and blank check): every other block, the last
    // included, is disabled, and the series committed.
    void Initialize() override;
    u32 NumBlocksProgGet() override { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    ~BBMgr_Block0OnlyType() override;
};
