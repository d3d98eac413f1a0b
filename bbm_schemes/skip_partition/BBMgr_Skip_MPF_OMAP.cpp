#include "bbm_schemes/skip_partition/BBMgr_Skip_MPF_OMAP.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(217, "Qualcomm Multiple Partition style", "..\\BBMgr_Skip_MPF_OMAP",
                       BBMgr_Skip_MPF_OMAP)

BBMgr_Skip_MPF_OMAP::BBMgr_Skip_MPF_OMAP(BB_SCHEME_CTOR_ARGS)
    : QmpGapScheme(BB_SCHEME_CTOR_PASS, kFile, "Not enough blocks in partition %d on SKT %d \n", 0) {}

BBMgr_Skip_MPF_OMAP::~BBMgr_Skip_MPF_OMAP() {
    ramlog_printf("BBMgr_Skip_MPF_OMAP: dtor\n");
}
