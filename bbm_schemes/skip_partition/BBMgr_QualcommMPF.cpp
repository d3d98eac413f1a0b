#include "bbm_schemes/skip_partition/BBMgr_QualcommMPF.h"

#include <cstring>

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(26, "Qualcomm Multiple Partition style", "..\\BBMgr_QualcommMPF",
                       BBMgr_QualcommMPF)

using namespace PartitionCore;

QmpGapScheme::QmpGapScheme(BB_SCHEME_CTOR_ARGS, const char* file, const char* shortage_fmt,
                           u32 mark_codes)
    : QmpMapScheme(BB_SCHEME_CTOR_PASS, file, shortage_fmt), m_mark_codes(mark_codes) {
    for (u32 j = 0; j < NUM_PARTITIONS; ++j) m_part_gap[j] = 0;
}

void QmpGapScheme::Initialize() {
    // The tail after partition 16's data and one commit per table entry.
    InitializeQmpGaps(m_part_gap, true, true);

    if (m_bb_mark_array) return;
    BuildSpareByteMarks(m_flash_api_p, m_bb_mark_array, m_mark_codes, m_dev_word_size, m_page_size,
                        m_spare_sz_words, m_file);
}

BBMgr_QualcommMPF::BBMgr_QualcommMPF(BB_SCHEME_CTOR_ARGS)
    : QmpGapScheme(BB_SCHEME_CTOR_PASS, kFile, "Not enough blocks in partition %d on SKT %d \n", 0) {}

BBMgr_QualcommMPF::~BBMgr_QualcommMPF() {
    ramlog_printf("BBMgr_QualcommMPF: dtor\n");
}
