// Scheme "X-Loader Skip": the generic multiple-partition layout under its
// own id.
#pragma once

#include "bbm_schemes/skip_partition/BBMgr_GenericMPF.h"

class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
public:
    BBMgr_XLoader_Skip(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_XLoader_Skip() override;
};
