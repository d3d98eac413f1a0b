// "X-Loader Skip": the generic multiple-partition layout under its own id.
#include "bbm_schemes/skip_partition/BBMgr_GenericMPF.h"

BB_SCHEME_ALIAS(114, "X-Loader Skip", "..\\BBMgr_X-Loader_Skip", BBMgr_GenericMPF)
