// Scheme "Palm MultiPartition" (id 93): three fixed partitions, boot code
// from block 0, tokens and the OS image from the blocks the options name.
// Inside each partition bad blocks are skipped from the partition's first
// block; the last blocks of the boot-code and tokens partitions are their
// spare room (the reserves), never programmed with image data, and a
// logical block of a reserve goes to the top block that is good on every
// DUT.
#pragma once

#include "bbm/SkipCore.h"

class BBMgr_PalmMP : public SkipCounts {
public:
    BBMgr_PalmMP(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    // min(image blocks, device blocks - "BB: max allowed" + both reserves).
    u32 NumBlocksProgGet() override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_PalmMP() override;

    // True when logical block l lies in the boot-code or tokens reserve.
    bool InReserve(u32 l) const;
    // The highest block no DUT lists as bad.
    u32 TopCommonGoodBlock() const;

    u32 m_dwBootCodeMaxBB;
    u32 m_dwTokensMaxBB;
    u32 m_dwTokensPhyStartBlock;
    u32 m_dwOSImagePhyStartBlock;
};
