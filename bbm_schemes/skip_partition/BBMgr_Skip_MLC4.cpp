#include "bbm_schemes/skip_partition/BBMgr_Skip_MLC.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(176, "Skip bad blocks MLC4", "..\\BBMgr_Skip_MLC4", BBMgr_Skip_MLC4)

BBMgr_Skip_MLC4::~BBMgr_Skip_MLC4() { ramlog_printf("BBMgr_Skip_MLC4: dtor\n"); }
