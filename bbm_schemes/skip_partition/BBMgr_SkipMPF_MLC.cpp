#include "bbm_schemes/skip_partition/BBMgr_SkipMPF_MLC.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(153, "Multiple Parition Skip for MLC", "..\\BBMgr_SkipMPF_MLC", BBMgr_SkipMPF_MLC)

BBMgr_SkipMPF_MLC::BBMgr_SkipMPF_MLC(BB_SCHEME_CTOR_ARGS)
    : BlankPageSkip(BB_SCHEME_CTOR_PASS, (const char*)kFile,
                    "Not enough blocks in partition %d on DUT%d \n", (u32)64) {
    AllocBlankPage(__LINE__, kFile);
}

BBMgr_SkipMPF_MLC::~BBMgr_SkipMPF_MLC() {
    ramlog_printf("BBMgr_SkipMPF_MLC: dtor\n");
}
