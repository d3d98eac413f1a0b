// Scheme "Skip ECC BL": the 16 "QMP" partitions with skipping inside each,
// only each partition's data blocks programmed, and page 0 of block 0
// rewritten per DUT for the target's boot loader: the image page with
// bytes 8-39 holding the low 8 bits of the DUT's physical blocks of logical
// blocks 1 to 32, and in the spare area, for each 256 bytes j of the main
// area (at most eight), the 3-byte code of those bytes at spare 4 j in the
// order second, first, third; every other spare byte 0xFF.
#pragma once

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm_schemes/common/DutPageBuffers.h"
#include "bbm_schemes/common/PartitionMapScheme.h"

class BBMgr_Skip_ECC_BL : public QmpMapScheme<BBMgr_Qualcomm> {
public:
    BBMgr_Skip_ECC_BL(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_ECC_BL() override;

    enum : u32 {
        kBootMapBytes = 34,  // logical blocks 1 .. 33
        kMapAt = 8,
        kMapBytesInPage = 32,
        kCodeSectorBytes = 256,
        kMaxCodes = 8,
    };

    // The three code bytes (first, second, third) of 256 bytes.
    static void SmartMediaEcc21(const u8* data, u8* first, u8* second, u8* third);

    u32 m_PartGap[NUM_PARTITIONS];   // blocks deselected below each partition's start
    PerDutArrays<u8> m_BootMap_p;    // per DUT, byte i: low 8 bits of the physical block of logical i + 1
    DutPageBuffers m_BootPage_p;     // per DUT, the built boot-loader page
    u32 m_Codes;                     // code triples in the spare area
};
