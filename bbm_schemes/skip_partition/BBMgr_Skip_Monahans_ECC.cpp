#include "bbm_schemes/skip_partition/BBMgr_SkipVariants.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(192, "Skip With Monahans ECC", "..\\BBMgr_Skip_Monahans_ECC", BBMgr_Skip_Monahans_ECC)

BBMgr_Skip_Monahans_ECC::~BBMgr_Skip_Monahans_ECC() { ramlog_printf("BBMgr_Skip_Monahans_ECC: dtor\n"); }
