#include "bbm_schemes/skip_partition/BBMgr_Skip_With_ReedSolomonECC.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(242, "Skip With ReedSolomonECC", "..\\BBMgr_Skip_With_ReedSolomonECC",
                       BBMgr_Skip_With_ReedSolomonECC)

BBMgr_Skip_With_ReedSolomonECC::BBMgr_Skip_With_ReedSolomonECC(BB_SCHEME_CTOR_ARGS)
    : BBMgr_MTK6516(BB_SCHEME_CTOR_PASS) {}

void BBMgr_Skip_With_ReedSolomonECC::Initialize() {
    BadBlockMgr::Initialize();
    ramlog_printf("BBMgr_Skip_With_Hamming_ECC::Initialize\n");
}

void BBMgr_Skip_With_ReedSolomonECC::BlockNumTranslate(u32 logical, u32* physical, u32 start) {
    BBMgr_Skip::BlockNumTranslate(logical, physical, start);
}

void BBMgr_Skip_With_ReedSolomonECC::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode,
                                                 u8** data, ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
}
