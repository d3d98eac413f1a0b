// Scheme 157 "MTK NAND FDM 4.5": the layouts of scheme 99 with partition
// extents ("Max blocks"), the second spare layout ("Version" 2) and, with
// bit 0 of "Feature set" clear, the FOTA layout: the code partitions from the
// third on chained by their extents, the FOTA header, space and list pages in
// the first block of partition 2 (MtkFileTrans).
#pragma once

#include "bbm_schemes/vendor_fs/MtkFileTrans.h"

class BBMgr_MTK_FDM45 : public MtkFileTrans {
public:
    BBMgr_MTK_FDM45(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_MTK_FDM45() override;
};
