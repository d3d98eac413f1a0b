#include "bbm_schemes/skip_partition/BBMgr_Skip_RGB.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(88, "Skip_Inventec", "..\\BBMgr_Skip_Inventec", BBMgr_Skip_Inventec)

BBMgr_Skip_Inventec::BBMgr_Skip_Inventec(BB_SCHEME_CTOR_ARGS)
    : RequiredGoodSkip(BB_SCHEME_CTOR_PASS, kFile, "BBMgr_Skip_Inventec") {}

BBMgr_Skip_Inventec::~BBMgr_Skip_Inventec() { ramlog_printf("BBMgr_Skip_Inventec: dtor\n"); }

// Blocks 0 to 9 must be good.
void BBMgr_Skip_Inventec::ReadArea() {
    m_rgb_start = 0;
    m_rgb_count = 10;
}

// Spare bytes 5, 21, 37 and 53, each bad when not erased.
void BBMgr_Skip_Inventec::ByteMarks(u16* array) {
    for (u32 i : {5u, 21u, 37u, 53u}) array[i] = 4;
}
