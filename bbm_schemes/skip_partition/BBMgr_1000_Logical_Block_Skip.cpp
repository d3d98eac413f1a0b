#include "bbm_schemes/skip_partition/BBMgr_ZoneSkip.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(21, "1000 Logical Block Skip", "..\\BBMgr_1000_Logical_Block_Skip",
                       BBMgr_1000_Logical_Block_Skip)

BBMgr_1000_Logical_Block_Skip::BBMgr_1000_Logical_Block_Skip(BB_SCHEME_CTOR_ARGS)
    : ZoneSkip(BB_SCHEME_CTOR_PASS) {
    m_zone_cnt = (u16)(m_dev_blocks >> 10);
    MarkerOffsetOption(53, __LINE__, kFile);
}

BBMgr_1000_Logical_Block_Skip::~BBMgr_1000_Logical_Block_Skip() {
    ramlog_printf("BBMgr_1000_Logical_Block_Skip: dtor\n");
}
