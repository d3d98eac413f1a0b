#include "bbm_schemes/skip_partition/BBMgr_XLoader_Skip.h"

BB_SCHEME_REGISTRATION(114, "X-Loader Skip", "..\\BBMgr_X-Loader_Skip",
                       BBMgr_XLoader_Skip::Construct)

BBMgr_XLoader_Skip::BBMgr_XLoader_Skip(BB_SCHEME_CTOR_ARGS) : BBMgr_GenericMPF(BB_SCHEME_CTOR_PASS) {}

BadBlockMgr* BBMgr_XLoader_Skip::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeFactory<BBMgr_XLoader_Skip>(params);
}

BBMgr_XLoader_Skip::~BBMgr_XLoader_Skip() {}
