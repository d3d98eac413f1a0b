// Scheme "QMP v2.1 Enhance": the v2.1 partition scheme under its own id.
#include "bbm_schemes/skip_partition/BBMgr_QualcommMPF_21.h"

BB_SCHEME_ALIAS(266, "QMP v2.1 Enhance", "..\\BBMgr_QualcommMPF_21_Enhance", BBMgr_QualcommMPF_21)
