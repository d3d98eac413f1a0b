// The skip core of BBMgr_Skip for schemes that carry it as their own
// members rather than deriving from BBMgr_Skip: the counts that keep
// "BB: max allowed" blocks in reserve and the skip translation that stops
// with class 40 at the device end on any DUT, active or not.
//
// SkipCounts: the counts and the translation as a helper, for a scheme
// whose only translation is the two-argument one (it calls
// SkipTranslate(logical, physical, 0) itself).
// SkipCore: the whole core; the two-argument translation goes through the
// virtual three-argument one, added in the slot after the destructor as
// BBMgr_Skip adds it, so a scheme that replaces the three-argument form
// changes both. BBMgr_Skip itself is this core with its registration.
#pragma once

#include "bbm/BadBlockMgr.h"

class SkipCounts : public BadBlockMgr {
public:
    SkipCounts(BB_SCHEME_CTOR_ARGS) : BadBlockMgr(BB_SCHEME_CTOR_PASS) {}

    // min(image blocks, device blocks - "BB: max allowed"); the base refuses
    // a limit that is not below the device blocks.
    u32 NumBlocksProgGet() override;
    // The virtual NumBlocksProgGet.
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

protected:
    // Each DUT's skip translation of logical from start (blocks below start
    // keep their number); a result at or beyond the device end is class 40
    // without a message on any DUT.
    void SkipTranslate(u32 logical, u32* physical, u32 start);
};

class SkipCore : public SkipCounts {
public:
    SkipCore(BB_SCHEME_CTOR_ARGS) : SkipCounts(BB_SCHEME_CTOR_PASS) {}

    // The three-argument form with start 0, through the virtual table.
    void BlockNumTranslate(u32 logical, u32* physical) override { BlockNumTranslate(logical, physical, 0); }
    ~SkipCore() override {}
    // Added after the destructor: skip translation from block start.
    virtual void BlockNumTranslate(u32 logical, u32* physical, u32 start) {
        SkipTranslate(logical, physical, start);
    }
};
