#include "bbm_schemes/skip_partition/BBMgr_SkipVariants.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(254, "Skip with Check image ECC", "..\\BBMgr_Skip_with_Check_image_ECC",
                       BBMgr_Skip_with_Check_image_ECC)

BBMgr_Skip_with_Check_image_ECC::~BBMgr_Skip_with_Check_image_ECC() {
    ramlog_printf("BBMgr_Skip_with_Check_image_ECC: dtor\n");
}

void BBMgr_Skip_with_Check_image_ECC::BlockNumTranslate(u32 logical, u32* physical, u32 start) {
    if (logical == 0) {
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = 0;
        return;
    }
    BBMgr_Skip::BlockNumTranslate(logical, physical, start);
}
