// Scheme "BBM_ReadBack" (id 140), for jobs that read a master device into
// the image: a window of chip blocks is read, either to the same block
// positions of the image or moved to the image's start, and the pages of
// bad blocks are left unread unless "BBM RB: Read Bad Blocks" is set. The
// same pages serve verification. Nothing is written into the devices by
// the scheme itself and no bad-block check of its own is made.
#pragma once

#include "HostMemHolder.h"
#include "bbm/BadBlockMgr.h"

class BBMgr_ReadBack : public BadBlockMgr {
public:
    BBMgr_ReadBack(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    // The logical block (plus the window's first chip block when moved) on
    // every DUT; unless bad blocks are read, a DUT that lists the chip block
    // gets block 0.
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // The image page of the block, or none for a block outside the window
    // or (unless bad blocks are read) a chip block bad on any DUT.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override { return false; }
    bool HasSpecialBBmark() override { return !m_bDefaultMark; }
    SpecialBBmarkArray GetSpecialBBmark() override { return m_SpecialBBMark_p.words(); }
    ~BBMgr_ReadBack() override;

    // The chip block of logical block l.
    u32 ChipBlock(u32 l) const { return m_bMoveRead ? l + m_ReadFrom : l; }
    // True when some DUT lists chip block b as bad.
    bool BadOnAnyDut(u32 b, int* dut) const;

    bool m_bReadBad;
    bool m_bMoveRead;
    u32 m_ReadFrom;
    u32 m_ReadTotal;
    bool m_bDefaultMark;
    HostMemHolder m_SpecialBBMark_p;

private:
    void ReadWindow();
    void ReadMarkStyle();
    void PostSummary();
};
