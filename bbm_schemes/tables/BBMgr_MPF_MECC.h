// Scheme "MPF MECC" (id 234): the image in up to 16 partitions with skipping
// inside each; unless "BBT Enabled" is nonzero the last used partition is the
// table partition, and page 0 of logical blocks D-1 and D-2 carries each
// socket's two-bit bad-block table ("Bbt0" main copy, "1tbB" mirror) with a
// 4-byte Hamming-type code per 528-byte sector. The tables are read back
// during bad-block detection.
#pragma once

#include "bbm_schemes/tables/BBMgr_MPF_Core.h"

class BBMgr_MPF_MECC : public BBMgr_MPF_Core {
public:
    BBMgr_MPF_MECC(BB_SCHEME_CTOR_ARGS);
    ~BBMgr_MPF_MECC() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    // The 4-byte code of the 512 bytes at data + offset: line and column
    // parities, complemented (an erased sector gives FF FF FF FF).
    static void ComputeECC_V1(const u8* data, u8* code, u32 offset);
    // A BBT page as read from the device (before the pair swap of a 16-bit
    // part), pageBytes long: each sector that carries a code is checked
    // against it and a single wrong bit per sector is corrected in place.
    // False when a sector holds more errors than its code corrects (or the
    // page is too short to carry a code).
    static bool CorrectBbtPage(u8* page, u32 pageBytes);

protected:
    void OnTableBlockMarkedBad(int dut, u32 block, int index) override;
    bool CorrectTablePage(u8* page) override { return CorrectBbtPage(page, m_page_sz_bytes); }

    void BuildTablePage(int dut, u32 block) override;

};
