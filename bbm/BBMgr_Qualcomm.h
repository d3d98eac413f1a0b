// Scheme "Qualcomm MSM6100 style": the skip scheme under its own id, base
// of the multiple-partition family.
#pragma once

#include "bbm/BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
public:
    BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void NewImageDataNotify() override {}
    ~BBMgr_Qualcomm() override;
};
