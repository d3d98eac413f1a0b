#include "bbm_schemes/skip_partition/BBMgr_Skip_MLC.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(98, "Skip Bad Blocks for MLC", "..\\BBMgr_Skip_MLC", BBMgr_Skip_MLC)

BBMgr_Skip_MLC::~BBMgr_Skip_MLC() { ramlog_printf("BBMgr_Skip_MLC: dtor\n"); }
