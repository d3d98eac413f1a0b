// "FlashFX Pro 3.0 with MarvelECC": the FlashFX Pro 3.0 layout
// (BBMgr_Datalight_v3.h) for a target whose NAND controller checks a 6-byte
// code of each 512-byte sector in the spare area of the BMP pages; the
// reserve is taken sequentially from the top.
#pragma once

#include "bbm_schemes/vendor_fs/BBMgr_Datalight_v3.h"

class BBMgrDatalight_v3MVECC : public BBMgrDatalight_v3 {
public:
    explicit BBMgrDatalight_v3MVECC(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    ~BBMgrDatalight_v3MVECC() override;

    u32 BlockMapGenerate(int dut, u32* map, bool from_top) override;

    // Spare offset of the code of sector 0; sector k's follows at + 6k.
    static constexpr u32 kCodeStart = 40;

protected:
    void BmpPageImageDone(u8* page) override;
};
