#include "bbm_schemes/skip_partition/BBMgr_SkipVariants.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(251, "Skip BCH24-EC", "..\\BBMgr_Skip_BCH24EC", BBMgr_Skip_BCH24EC)

BBMgr_Skip_BCH24EC::~BBMgr_Skip_BCH24EC() { ramlog_printf("BBMgr_Skip_BCH24EC: dtor\n"); }
