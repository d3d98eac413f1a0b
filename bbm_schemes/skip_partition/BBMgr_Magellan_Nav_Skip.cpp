#include "bbm_schemes/skip_partition/BBMgr_Magellan_Nav_Skip.h"

#include "bbm_schemes/common/PartitionCore.h"
#include "platform/ose.h"

BB_SCHEME_REGISTRATION(150, "Magellan Navigation large blocks", "..\\BBMgr_Magellan_Nav_Skip",
                       BBMgr_Magellan_Nav_Skip)

BBMgr_Magellan_Nav_Skip::BBMgr_Magellan_Nav_Skip(BB_SCHEME_CTOR_ARGS)
    : SkipCounts(BB_SCHEME_CTOR_PASS) {}

BBMgr_Magellan_Nav_Skip::~BBMgr_Magellan_Nav_Skip() {
    ramlog_printf("BBMgr_Magellan_Nav_Skip: dtor\n");
}

void BBMgr_Magellan_Nav_Skip::Initialize() {
    if (!m_bb_mark_array) {
        if (m_dev_word_size != 1)
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
        m_bb_mark_array.Hold(m_flash_api_p, PartitionCore::NewMarkArray(m_flash_api_p, MARK_CODES, kFile));
        m_bb_mark_array[5] = 3;  // the low byte of spare byte 5
    }
    BadBlockMgr::Initialize();
}
