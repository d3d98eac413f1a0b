// "TI X-Loader and FFX3.0": two boot images, each in a fixed block range
// whose padding blocks absorb its bad blocks by skipping, then a FlashFX file
// system whose bad blocks are replaced from the reserve at the device end
// (the reserve taken sequentially from the top), described by the two BMP
// copies of the FlashFX Pro 3.0 layout with this target's header fields and
// entries relative to the file system's start.
#pragma once

#include "bbm_schemes/common/DutPageBuffers.h"
#include "bbm_schemes/vendor_fs/BBMgr_Datalight_v3.h"

class BBMgr_TI_XL_FFX3 : public BBMgrDatalight_v3 {
public:
    explicit BBMgr_TI_XL_FFX3(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return false; }
    ~BBMgr_TI_XL_FFX3() override;

    u32 BlockMapGenerate(int dut, u32* map, bool from_top) override;
    // Fills each served DUT's map of the blocks below the file system.
    void MapBlocks();

protected:
    FlashFxBmp::Header BmpHeader() override;
    bool DutServed(int dut) override { return !m_Dropped[dut]; }

    u32 m_Img1StartBlk;
    u32 m_Img2StartBlk;
    u32 m_FSStartBlk;
    u32 m_Img1Blocks;
    u32 m_Img2Blocks;
    u32 m_Img1Padding;
    u32 m_Img2Padding;
    PerDutArrays<u32> m_BlockMap;
    bool m_Dropped[MAX_SOCKET_NUM];
};
