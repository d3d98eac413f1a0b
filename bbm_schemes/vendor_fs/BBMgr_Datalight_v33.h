// "Datalight FlashFX Pro 3.3": the dBBM reserved area (DbbmScheme.h) with
// 24 reserved blocks per 1024, the header in logical block image blocks - 2,
// received by the lower of the two header blocks.
#pragma once

#include "bbm_schemes/vendor_fs/DbbmScheme.h"

class BBMgrDatalight_v33 : public DbbmScheme {
public:
    explicit BBMgrDatalight_v33(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

protected:
    BBMgrDatalight_v33(BB_SCHEME_CTOR_ARGS, const char* file, const char* dtorText);
};
