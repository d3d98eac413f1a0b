#include "bbm_schemes/skip_partition/BBMgr_HarmanMPF.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(190, "Harman Multiple Partition style", "..\\BBMgr_HarmanMPF", BBMgr_HarmanMPF)

BBMgr_HarmanMPF::BBMgr_HarmanMPF(BB_SCHEME_CTOR_ARGS)
    : QmpGapScheme(BB_SCHEME_CTOR_PASS, kFile, "Not enough blocks in partition %d on DUT%d \n", 64) {}

BBMgr_HarmanMPF::~BBMgr_HarmanMPF() {
    ramlog_printf("BBMgr_HarmanMPF: dtor\n");
}
