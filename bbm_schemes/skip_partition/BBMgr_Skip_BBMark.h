// Scheme "Skip with Specail Bad Block Mark": plain skipping from block 0,
// and a special bad-block-mark array that tells detection and programming
// where the factory marks of the devices stand: spare units 0 and 5 and the
// unit the option "Bad Block Marker Offset" names.
#pragma once

#include "bbm/SkipCore.h"
#include "bbm_schemes/common/PartitionCore.h"

class BBMgr_Skip_BBMark : public SkipCore {
public:
    enum { MARK_CODES = 32 };

    BBMgr_Skip_BBMark(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    bool HasSpecialBBmark() override { return true; }
    SpecialBBmarkArray GetSpecialBBmark() override { return m_bb_mark_array; }
    ~BBMgr_Skip_BBMark() override;

    // 32 codes in host memory, built by the first Initialize.
    PartitionCore::MarkArray m_bb_mark_array;
};
