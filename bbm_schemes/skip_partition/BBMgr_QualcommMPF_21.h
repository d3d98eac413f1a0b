// Scheme "Qualcomm Multiple Partition v2.1": "QMP Max Partitions" partitions
// at fixed physical blocks from the options "QMP Partition N Start/End/Length"
// numbered from 0, skipping inside each partition, the image beginning at a
// block-aligned "QMP Data Offset"; blocks outside the partitions' data are
// not programmed. The special bad-block-mark array marks the unit of
// "BB Mark position".
#pragma once

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm_schemes/common/PartitionMapScheme.h"

class BBMgr_QualcommMPF_21 : public QmpV21MapScheme<BBMgr_Qualcomm> {
public:
    BBMgr_QualcommMPF_21(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    ~BBMgr_QualcommMPF_21() override;
};
