// Scheme "Generic Multiple Partition": the 16 "QMP" partitions at fixed
// physical blocks with skipping inside each, selecting for programming
// exactly each partition's data blocks (every block off, then the data
// ranges on), and a fixed special bad-block-mark array on spare units 0
// and 5. Base of other partition schemes, which reuse its maps and MapBlocks.
#pragma once

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm_schemes/common/PartitionMapScheme.h"

class BBMgr_GenericMPF : public QmpMapScheme<BBMgr_Qualcomm> {
public:
    BBMgr_GenericMPF(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    // Only pages of at most 512 main words carry the special mark.
    bool HasSpecialBBmark() override { return m_page_size <= 512 && m_bb_mark_array; }
    ~BBMgr_GenericMPF() override;


};
