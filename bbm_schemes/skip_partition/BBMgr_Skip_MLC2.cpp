#include "bbm_schemes/skip_partition/BBMgr_Skip_MLC.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(138, "Skip bad blocks MLC2", "..\\BBMgr_Skip_MLC2", BBMgr_Skip_MLC2)

BBMgr_Skip_MLC2::~BBMgr_Skip_MLC2() { ramlog_printf("BBMgr_Skip_MLC2: dtor\n"); }
