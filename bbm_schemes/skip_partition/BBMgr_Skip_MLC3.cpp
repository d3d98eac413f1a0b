#include "bbm_schemes/skip_partition/BBMgr_Skip_MLC.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(139, "Skip bad blocks MLC3", "..\\BBMgr_Skip_MLC3", BBMgr_Skip_MLC3)

BBMgr_Skip_MLC3::BBMgr_Skip_MLC3(BB_SCHEME_CTOR_ARGS) : BlankPageSkip(BB_SCHEME_CTOR_PASS) {
    AllocBlankPage(__LINE__, kFile);
}

// The blank page goes back to the heap with BlankPageSkip.
BBMgr_Skip_MLC3::~BBMgr_Skip_MLC3() { ramlog_printf("BBMgr_Skip_MLC3: dtor\n"); }
