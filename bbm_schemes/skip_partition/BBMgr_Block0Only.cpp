#include "bbm_schemes/skip_partition/BBMgr_SkipVariants.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(209, "Block 0 Only", "..\\BBMgr_Block0Only", BBMgr_Block0OnlyType)

BBMgr_Block0OnlyType::BBMgr_Block0OnlyType(BB_SCHEME_CTOR_ARGS) : BBMgr_Skip(BB_SCHEME_CTOR_PASS) {
    ramlog_printf("BBMgr_Block0OnlyType: construct\n");
}

BBMgr_Block0OnlyType::~BBMgr_Block0OnlyType() { ramlog_printf("BBMgr_Block0OnlyType: dtor\n"); }

void BBMgr_Block0OnlyType::Initialize() {
    ramlog_printf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    BadBlockMgr::Initialize();
    // The device's last block too: left selected, an image that fills the
    // device would have that block programmed as well, and with a bad block
    // on a DUT its skip translation would pass the device end.
    m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, 0, 1);
    for (u32 b = 1; b < m_dev_blocks; ++b) m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    m_flash_api_p->BlockEnableCommit();
}
