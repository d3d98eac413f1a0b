#include "bbm_schemes/skip_partition/BBMgr_NFC_ECC_Multiple_Parition.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(129, "NFC MPF", "..\\BBMgr_NFC_ECC_Multiple_Partition",
                       BBMgr_NFC_ECC_Multiple_Parition)

BBMgr_NFC_ECC_Multiple_Parition::BBMgr_NFC_ECC_Multiple_Parition(BB_SCHEME_CTOR_ARGS)
    : BBMgr_GenericMPF(BB_SCHEME_CTOR_PASS) {
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile,
                             "device data width specified niether 16 nor 8!?");
    m_nfc_mark_array.Hold(BBHeapAlloc(NFC_MARK_CODES, sizeof(u16)));
    if (!m_nfc_mark_array)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, kFile,
                             "Not Enough Available Memory., NULL == m_nfc_mark_array\n");
    for (u32 i = 0; i < NFC_MARK_CODES; ++i) m_nfc_mark_array[i] = 0;
    if (m_dev_word_size == 1) {
        // Spare bytes 0 and 53.
        m_nfc_mark_array[0] = 3;
        m_nfc_mark_array[53] = 3;
        m_nfc_mark_array[54] = 15;
    } else {
        // Spare words 0 and 5.
        m_nfc_mark_array[0] = 1;
        m_nfc_mark_array[5] = 1;
        m_nfc_mark_array[6] = 15;
    }
}

BBMgr_NFC_ECC_Multiple_Parition::~BBMgr_NFC_ECC_Multiple_Parition() {
    ramlog_printf("BBMgr_NFC_ECC_Multiple_Parition: dtor\n");
}
