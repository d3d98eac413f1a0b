#include "bbm_schemes/skip_partition/BBMgr_ZoneSkip.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(54, "1000 Logical Block Skip 2.0", "..\\BBMgr_1000_Logical_Block_Skip_2",
                       BBMgr_2_1000_LogBlock_Skip)

BBMgr_2_1000_LogBlock_Skip::~BBMgr_2_1000_LogBlock_Skip() {
    ramlog_printf("BBMgr_2_1000_LogBlock_Skip: dtor\n");
}
