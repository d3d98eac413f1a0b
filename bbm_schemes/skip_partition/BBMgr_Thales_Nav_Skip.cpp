#include "bbm_schemes/skip_partition/BBMgr_SkipVariants.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(23, "Thales Navigation Skip", "..\\BBMgr_Thales_Nav_Skip", BBMgr_Thales_Nav_Skip)

BBMgr_Thales_Nav_Skip::~BBMgr_Thales_Nav_Skip() { ramlog_printf("BBMgr_Thales_Nav_Skip: dtor\n"); }
