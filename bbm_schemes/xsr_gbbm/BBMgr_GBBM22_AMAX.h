// "AMAX GBBM v2.2": the SMD image layout of version 2.2, whose control pages
// are built again each time the program pass starts at the image's first
// page, from the bad-block lists as they stand.
#pragma once

#include "bbm_schemes/xsr_gbbm/BBMgr_GBBM22_SMDImageFormat.h"

class BBMgr_GBBM22_AMAX : public BBMgr_GBBM22_SMDImageFormat {
public:
    explicit BBMgr_GBBM22_AMAX(BB_SCHEME_CTOR_ARGS);

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;

protected:
    const char* ReportFile() const override;
};
