// Scheme "Qualcomm Multiple Partition style": up to 16 partitions at fixed
// physical blocks from the options "QMP Partition N Start/End/Length";
// inside each partition the image's blocks go to the partition's good blocks
// in order, so each partition's data starts at its first block whatever
// happens in the others. Blocks outside the partitions' data are not
// programmed. The scheme gives StdNand a special bad-block-mark array.
#pragma once

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm_schemes/common/PartitionMapScheme.h"

class BBMgr_QualcommMPF : public QmpMapScheme<BBMgr_Qualcomm> {
public:
    BBMgr_QualcommMPF(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    ~BBMgr_QualcommMPF() override;

    // Number of codes of the mark array on this device.
    u32 MarkArrayCodes() const;

    u32 m_part_gap[NUM_PARTITIONS];
};
