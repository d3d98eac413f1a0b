// "XSR with ADI solution": the six-special-block XSR layout for a target
// whose boot loader fills the first eight blocks: blocks 0 to 7 are written
// by skipping bad blocks (no replacement), the user area follows from block
// 8 up to the RBA, the locked map leaves the boot area out, and large-page
// spare areas carry the 3-byte code of the sector taken as little-endian
// 32-bit words.
#pragma once

#include "bbm_schemes/xsr_gbbm/BBMgr_GBBM2_PIA_RFS121.h"

class BBMgr_ADI_XSR : public BBMgr_GBBM2_PIA_RFS121 {
public:
    explicit BBMgr_ADI_XSR(BB_SCHEME_CTOR_ARGS);

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    bool BadBlocksReadNotify() override;
    void SetSpareAreaValuesLargeDW(u8* page, u8* spare, u32 special_block) override;
    // The 3-byte code of the 512 bytes at data into out[0..2].
    static void GetECC(const u8* data, u8* out);

    // Blocks of the boot area, below the user area.
    static constexpr u32 kBootBlocks = 8;

    // "BootCode SizeBlock": the boot area's blocks that hold the boot loader.
    u32 m_dwBootLoaderBlks;

protected:
    const char* ReportFile() const override;
    void BuildSocket(int d) override;
};
