#include "bbm_schemes/skip_partition/BBMgr_SkipMPF.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(66, "Skip with Partition style", "..\\BBMgr_Skip_Partition", BBMgr_SkipMPF)

BBMgr_SkipMPF::BBMgr_SkipMPF(BB_SCHEME_CTOR_ARGS)
    : SmpMapScheme(BB_SCHEME_CTOR_PASS, kFile, "Not enough blocks in partition %d on DUT%d \n") {}

BBMgr_SkipMPF::~BBMgr_SkipMPF() {
    ramlog_printf("BBMgr_SkipMPF: dtor\n");
}

void BBMgr_SkipMPF::Initialize() {
    BadBlockMgr::Initialize();
    ReadSmpLayout();
    CheckSmpLayout();
    SelectDataAndBuildMarks();
}
