#include "bbm_schemes/skip_partition/BBMgr_SkipMPF_No_OMAP.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(149, "Skip with Partition style", "..\\BBMgr_Skip_Partition_NO_OMAP_boot",
                       BBMgr_SkipMPF_No_OMAP)

BBMgr_SkipMPF_No_OMAP::BBMgr_SkipMPF_No_OMAP(BB_SCHEME_CTOR_ARGS)
    : SmpMapScheme(BB_SCHEME_CTOR_PASS, kFile, "Not enough blocks in partition %d on DUT%d \n") {}

BBMgr_SkipMPF_No_OMAP::~BBMgr_SkipMPF_No_OMAP() {
    ramlog_printf("BBMgr_SkipMPF_No_OMAP: dtor\n");
}

void BBMgr_SkipMPF_No_OMAP::Initialize() {
    BadBlockMgr::Initialize();
    ReadSmpLayout();
    CheckSmpLayout();
    SelectDataAfterPartition1(false);
}
