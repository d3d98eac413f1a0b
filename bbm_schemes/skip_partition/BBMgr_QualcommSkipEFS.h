// Scheme "Qualcomm MSM EFS Skip": the EFS layout whose padding continues the
// boot/code partition's skipping up to the device's file-system start; the
// padding blocks that find no block there are taken out of the erase list.
#pragma once

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm_schemes/skip_partition/EfsMapScheme.h"

class BBMgr_QualcommSkipEFS : public EfsMapScheme<BBMgr_Qualcomm> {
public:
    BBMgr_QualcommSkipEFS(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_QualcommSkipEFS() override;

protected:
    void CheckDut(u32 d, char* text, size_t len) override { CheckPadding(d, text, len); }
    void MapPadding(u32 d, u32* map, const BadBlockMgr::BadBlkTable* list, u32 listed) override;
};
