#include "bbm_schemes/skip_partition/BBMgr_Skip_MixedECC.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(259, "Skip with mixed ECC", "..\\BBMgr_Skip_MixedECC", BBMgr_Skip_MixedECC)

BBMgr_Skip_MixedECC::BBMgr_Skip_MixedECC(BB_SCHEME_CTOR_ARGS)
    : QmpGapScheme(BB_SCHEME_CTOR_PASS, kFile, "Not enough blocks in partition %d on SKT %d \n", 0) {}

BBMgr_Skip_MixedECC::~BBMgr_Skip_MixedECC() {
    ramlog_printf("BBMgr_Skip_MixedECC: dtor\n");
}

u32 BBMgr_Skip_MixedECC::QueryExpOnChipECCState(int block) {
    if (!IsPartitionUsed(1) || (u32)block < m_part_start[1]) return 0;
    return 0x0F;
}
