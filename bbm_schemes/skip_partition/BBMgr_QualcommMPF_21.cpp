#include "bbm_schemes/skip_partition/BBMgr_QualcommMPF_21.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(115, "Qualcomm Multiple Partition v2.1", "..\\BBMgr_QualcommMPF_21",
                       BBMgr_QualcommMPF_21)

BBMgr_QualcommMPF_21::BBMgr_QualcommMPF_21(BB_SCHEME_CTOR_ARGS)
    : QmpV21MapScheme(BB_SCHEME_CTOR_PASS, kFile, "Not enough blocks in partition %d on DUT%d \n",
                      true) {}

BBMgr_QualcommMPF_21::~BBMgr_QualcommMPF_21() { ramlog_printf("BBMgr_QualcommMPF_21: dtor\n"); }

// "BB Mark position" is a byte position: a 16-bit bus marks the word that
// holds it.
void BBMgr_QualcommMPF_21::Initialize() { InitializeV21(false); }
