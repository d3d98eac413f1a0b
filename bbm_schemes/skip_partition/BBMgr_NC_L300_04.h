// Scheme "NComputing L300 0.4": the v2.1 partition form for a target whose
// partition 0 is written block for block without skipping (its bad blocks
// are left out) and which needs device block 7 good.
#pragma once

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm_schemes/common/PartitionMapScheme.h"

class BBMgr_NC_L300_04 : public QmpV21MapScheme<BBMgr_Qualcomm> {
public:
    BBMgr_NC_L300_04(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    // Partition 0 straight, the others skipped, with the block-7 check.
    void MapBlocks() override;
    ~BBMgr_NC_L300_04() override;

private:
    static void CheckBlock7(u32 dut, u32 partition, void* self);
};
