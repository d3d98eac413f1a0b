#include "bbm_schemes/skip_partition/BBMgr_InfinionMPF.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(136, "Infinion Multiple Partitions style", "..\\BBMgr_InfinionMPF",
                       BBMgr_InfinionMPF)

using namespace PartitionCore;

BBMgr_InfinionMPF::BBMgr_InfinionMPF(BB_SCHEME_CTOR_ARGS)
    : QmpMapScheme(BB_SCHEME_CTOR_PASS, kFile, "Not enough blocks in partition %d on DUT%d \n") {
    for (u32& g : m_part_gap) g = 0;
}

BBMgr_InfinionMPF::~BBMgr_InfinionMPF() { ramlog_printf("BBMgr_InfinionMPF: dtor\n"); }

void BBMgr_InfinionMPF::Initialize() {
    InitializeQmpGaps(m_part_gap, true, true, "IMP");
    if (m_bb_mark_array) return;
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
    m_bb_mark_array.Hold(m_flash_api_p, NewMarkArray(m_flash_api_p, MARK_CODES, kFile));
    if (m_dev_word_size == 1) {
        // Spare bytes 0, 52 and 53, each its low byte.
        for (u32 i : {0u, 52u, 53u}) m_bb_mark_array[i] = 3;
        m_bb_mark_array[54] = 15;
    } else {
        // Spare words 0, 26 and 27, each the whole word.
        for (u32 i : {0u, 26u, 27u}) m_bb_mark_array[i] = 1;
        m_bb_mark_array[28] = 15;
    }
}
