// Scheme "QMP with Special BB Mark": the Qualcomm multiple-partition layout
// with bad blocks found by a page check of a mark in the main area of some
// pages of each block: a block is bad on a DUT when a mark byte there is not
// 0xFF.
#pragma once

#include "bbm/HeapArray.h"
#include "bbm_schemes/skip_partition/BBMgr_QualcommMPF.h"

class BBMgr_QMP_spBBM : public BBMgr_QualcommMPF {
public:
    BBMgr_QMP_spBBM(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int index, int block, int& page, u16* data, u16* mask) override;
    int BB_MarkAnalyzePageResult(int index, int block, u16* result) override;
    int BB_MarkGetNumPages(int block) override;
    int BB_GetBadBlockInfo(u8* bad_block_info) override;
    ~BBMgr_QMP_spBBM() override;

    // Mark words of a page: first index and count (in bus units).
    void MarkWords(u32& first, u32& count) const;

    HeapArray<u8> m_BBTable;  // per block: bit d set when DUT d + 1 showed the mark
    u16 m_bbm_page_start;
    u16 m_bbm_pages;
    u16 m_bbm_location;
    u16 m_bbm_bytes;
};
