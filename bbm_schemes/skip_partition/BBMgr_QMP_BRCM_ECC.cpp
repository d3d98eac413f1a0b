#include "bbm_schemes/skip_partition/BBMgr_QMP_BRCM_ECC.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(231, "QMP with BRCM ECC", "..\\BBMgr_QMPBRCMECC", BBMgr_QMP_BRCM_ECC)

BBMgr_QMP_BRCM_ECC::BBMgr_QMP_BRCM_ECC(BB_SCHEME_CTOR_ARGS)
    : BBMgr_QualcommMPF(BB_SCHEME_CTOR_PASS) {
    ramlog_printf("BBMgr_QMP_BRCM_ECC construct\n");
}

void BBMgr_QMP_BRCM_ECC::Initialize() {
    ramlog_printf("BBMgr_QMP_BRCM_ECC Initialize()\n");
    BBMgr_QualcommMPF::Initialize();
}

BBMgr_QMP_BRCM_ECC::~BBMgr_QMP_BRCM_ECC() { ramlog_printf("BBMgr_QMP_BRCM_ECC Destruct()\n"); }
