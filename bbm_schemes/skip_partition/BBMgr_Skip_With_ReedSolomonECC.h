// Scheme "Skip With ReedSolomonECC" (id 242): plain skipping from block 0
// with the counts of the re-mark marker scheme (one block more than plain
// skip, taken from the image like the others) but no marker block and no
// code of its own.
#pragma once

#include "bbm_schemes/skip_partition/BBMgr_MTK6516.h"

class BBMgr_Skip_With_ReedSolomonECC : public BBMgr_MTK6516 {
public:
    BBMgr_Skip_With_ReedSolomonECC(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The base's; the host's block selection is left as it is.
    void Initialize() override;
    using BBMgr_MTK6516::BlockNumTranslate;
    // The skip translation for every block.
    void BlockNumTranslate(u32 logical, u32* physical, u32 start) override;
    // The image page for every block.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override { return BaseReadNotify(false); }
    ~BBMgr_Skip_With_ReedSolomonECC() override {}
};
