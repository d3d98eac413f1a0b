#include "bbm_schemes/skip_partition/BBMgr_Skip_MLC.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(186, "Skip bad blocks MLC5", "..\\BBMgr_Skip_MLC5", BBMgr_Skip_MLC5)

BBMgr_Skip_MLC5::~BBMgr_Skip_MLC5() { ramlog_printf("BBMgr_Skip_MLC5: dtor\n"); }
