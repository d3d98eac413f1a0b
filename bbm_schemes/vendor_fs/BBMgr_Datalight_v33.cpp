// "Datalight FlashFX Pro 3.3" (see BBMgr_Datalight_v33.h).
#include "bbm_schemes/vendor_fs/BBMgr_Datalight_v33.h"

// Registers a DbbmScheme configured only through its Roles; the protected constructor lets a
// derived scheme pass its own file name and destructor text while keeping the same layout.
BB_SCHEME_REGISTRATION(206, "Datalight FlashFX Pro 3.3", "..\\BBMgr_Datalight_v33", BBMgrDatalight_v33)

BBMgrDatalight_v33::BBMgrDatalight_v33(BB_SCHEME_CTOR_ARGS)
    : BBMgrDatalight_v33(BB_SCHEME_CTOR_PASS, kFile, "BBMgrDatalight_v33: dtor\n") {}

BBMgrDatalight_v33::BBMgrDatalight_v33(BB_SCHEME_CTOR_ARGS, const char* file, const char* dtorText)
    : DbbmScheme(BB_SCHEME_CTOR_PASS, Roles{24, 2, false, file, dtorText}) {}
