#include "bbm_schemes/skip_partition/BBMgr_Skip_PRA.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(107, "Skip Bad Blocks within PrivateArea", "..\\BBMgr_Skip_PrivateArea",
                       BBMgr_Skip_PRA)

BBMgr_Skip_PRA::BBMgr_Skip_PRA(BB_SCHEME_CTOR_ARGS) : SkipCore(BB_SCHEME_CTOR_PASS), m_pra_blocks(33) {}

BBMgr_Skip_PRA::~BBMgr_Skip_PRA() { ramlog_printf("BBMgr_Skip_PRA: dtor\n"); }

void BBMgr_Skip_PRA::Initialize() {
    ramlog_printf("BBMgr_Skip_PRA::Initialize ()\n");
    BadBlockMgr::Initialize();
    if (m_spare_sz_words != 64)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Only Large page devices supportted by this BBM now");
    m_pra_blocks = 33;
    if (!m_flash_api_p->FeatureValueGet("Blocks of Private Area", &m_pra_blocks))
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "Missed Special Feature 'Blocks of Private Area'");
    // The area and the skip reserve must fit the device.
    if (m_pra_blocks > m_dev_blocks - m_blk_bad_max)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "the value of 'Blocks of Private Area' is over range!");
    ramlog_printf("Blocks of Private Area=#%d\n", (int)m_pra_blocks);
}
