// Scheme "Qualcomm MSM6100 EFS style": a boot/code partition skipped from
// block 0 and the image's file-system part placed from the device's
// file-system start block, the padding between them absorbing the boot
// partition's bad blocks; the device's file-system start block must be good.
// Scheme "Qualcomm MSM6280 EFS style" counts every bad block against the
// padding instead.
#pragma once

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm_schemes/skip_partition/EfsMapScheme.h"

class BBMgr_QualcommEFS : public EfsMapScheme<BBMgr_Qualcomm> {
public:
    BBMgr_QualcommEFS(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_QualcommEFS() override;

protected:
    BBMgr_QualcommEFS(BB_SCHEME_CTOR_ARGS, const char* file);
    void CheckDut(u32 d, char* text, size_t len) override;
};

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
public:
    BBMgr_Qualcomm6280EFS(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Qualcomm6280EFS() override;

protected:
    void CheckDut(u32 d, char* text, size_t len) override;
};
