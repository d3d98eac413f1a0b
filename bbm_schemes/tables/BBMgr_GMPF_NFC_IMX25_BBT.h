// Scheme "Generic MPF NFC IMX25 BBT" (id 252): the image in up to 16
// partitions with skipping inside each; the last used partition always
// holds the bad-block tables. Logical blocks D-1 .. D-4 go to the four
// highest good blocks of the device; page 0 of D-1 carries each socket's
// two-bit table ("Bbt0"), page 0 of D-2 the mirror ("1tbB"), in the
// interleaved sector layout, each coded sector sealed with the i.MX25 NAND
// flash controller's Reed-Solomon parity; the other pages of those two
// blocks are programmed erased. The tables are read back during detection.
#pragma once

#include "bbm_schemes/tables/BBMgr_MPF_Core.h"
#include "bbm_schemes/tables/TwoBitBbt.h"

class BBMgr_GMPF_NFC_IMX25_BBT : public BBMgr_MPF_Core {
public:
    BBMgr_GMPF_NFC_IMX25_BBT(BB_SCHEME_CTOR_ARGS);
    ~BBMgr_GMPF_NFC_IMX25_BBT() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    // No block is pre-programmed; the translation of D-1 is still given.
    u32 GetNumBlocksPreProg() override { return 0; }
    int GetPreProgBlock(u32 index, u32* physical) override;

    // The logical table blocks the table partition places: D-1 .. D-4.
    enum : u32 { kTableBlocks = 4 };

protected:
    bool PrintsMaps() const override { return false; }
    // D-1 .. D-4 on the device's top good blocks, none below the
    // partition's Start and none more than four blocks below its logical
    // block (the read-back looks at the last four blocks only).
    void MapTablePartition(int dut, u32 p) override;
    void BuildTablePage(int dut, u32 block) override;
    void OnTableSearch(int index) override { (void)index; }
    void OnTablePageRead(int dut, int index) override;
    void OnTableFound(int dut, u32 block, int index) override;
    void OnTableBlockMarkedBad(int dut, u32 block, int index) override;
    bool CorrectTablePage(u8* page) override {
        return TwoBitBbt::PageCorrectRs9(page, m_page_sz_bytes);
    }

private:
    void FailTablePartition(int dut, u32 p);
};
