// Scheme 99 "MTK File Trans format": code partitions skipped from block 0,
// the file-system area of 256-block regions placed by the image's block
// table, per-socket boot, list, block-table and pattern pages (MtkFileTrans).
#pragma once

#include "bbm_schemes/vendor_fs/MtkFileTrans.h"

class BBMgr_MTK : public MtkFileTrans {
public:
    BBMgr_MTK(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_MTK() override;
};
