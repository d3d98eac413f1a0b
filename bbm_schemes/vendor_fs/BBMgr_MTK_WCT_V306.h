// Scheme "MTK WCT/SE2/CS5 Style V306" (id 185): the MTK WCT scheme's
// revision with a B-image on the last code partition and a U-image that may
// sit before it (both get their own halves of the space page's special
// slot), and ex-header blocks that each keep their own record.
#pragma once

#include "bbm_schemes/vendor_fs/BBMgr_MTK_WCT.h"

class BBMgr_MTK_WCT_V306 : public BBMgr_MTK_WCT {
public:
    BBMgr_MTK_WCT_V306(BB_SCHEME_CTOR_ARGS) : BBMgr_MTK_WCT(BB_SCHEME_CTOR_PASS) { m_V306 = true; }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The base's, then under FMD 5 every socket's replacement records
    // start empty.
    void NewDevicesNotify() override;
    ~BBMgr_MTK_WCT_V306() override;
};
