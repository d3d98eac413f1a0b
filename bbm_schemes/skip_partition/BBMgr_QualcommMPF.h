// Scheme "Qualcomm Multiple Partition style": up to 16 partitions at fixed
// physical blocks from the options "QMP Partition N Start/End/Length";
// inside each partition the image's blocks go to the partition's good blocks
// in order, so each partition's data starts at its first block whatever
// happens in the others. Blocks outside the partitions' data are not
// programmed. The scheme gives StdNand a special bad-block-mark array.
#pragma once

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm_schemes/common/PartitionMapScheme.h"

// The layout shared by this scheme and its copies, which differ in the
// shortage text, the mark array's length and page delivery.
class QmpGapScheme : public QmpMapScheme<BBMgr_Qualcomm> {
public:
    void Initialize() override;

    u32 m_part_gap[NUM_PARTITIONS];

protected:
    // mark_codes: the mark array's codes, the end code last; 0 for one code
    // per spare byte.
    QmpGapScheme(BB_SCHEME_CTOR_ARGS, const char* file, const char* shortage_fmt, u32 mark_codes);

    u32 m_mark_codes;
};

class BBMgr_QualcommMPF : public QmpGapScheme {
public:
    BBMgr_QualcommMPF(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    ~BBMgr_QualcommMPF() override;
};
