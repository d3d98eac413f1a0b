// Scheme "Generic MPF NFC_IMX_ECC & BBT" (id 173, also id 270): the image in
// up to 16 partitions with skipping inside each; the last used partition
// holds the bad-block table block, logical block D-1, which goes to the
// partition's top good block. Page 0 of that block carries each socket's
// two-bit table as an i.MX NAND flash controller's boot loader reads it:
// T = main words / 4 table bytes from byte 0 (block b in byte b/4), then
// "Bbt0", version 1, FF and the NFC v1 codes of bytes 0-511 and of the three
// signature bytes; the image page's own bytes follow. At power-up the tables
// are read back from page 0 of the last four blocks instead of the marks.
#pragma once

#include "bbm_schemes/tables/BBMgr_MPF_Core.h"

class BBMgr_GMPF_NFC_IMX_ECC_BBT : public BBMgr_MPF_Core {
public:
    BBMgr_GMPF_NFC_IMX_ECC_BBT(BB_SCHEME_CTOR_ARGS);
    ~BBMgr_GMPF_NFC_IMX_ECC_BBT() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    void MapBlocks() override;

    // Offsets in the table page, from T, the table bytes.
    enum : u32 { kCode512 = 6, kCode3 = 9, kHeaderBytes = 11 };
    u32 TableBytes() const { return m_page_size / 4; }
    // A table page as read from the device (before the pair swap of a
    // 16-bit part) with T table bytes: the signature bytes are checked
    // against their code, and bytes 0-511 against theirs where that code
    // lies outside them (T + 6 >= 512; otherwise it was stored inside the
    // bytes it covers and cannot be checked). A single wrong bit of each
    // is corrected in place; false when either holds more errors.
    static bool CorrectTable(u8* page, u32 pageBytes, u32 T);

protected:
    bool TableDataFromEnd() const override { return false; }
    // The table bytes hold 4 T blocks: a larger device is class 552.
    void CheckTableCapacity() override;
    u32 TableSignatureOffset() const override { return TableBytes(); }
    bool TableInterleaved() const override { return false; }
    bool PrintsMaps() const override { return m_DbgLevel != 0; }
    // Logical D-1 on the partition's top good block, the others of the
    // partition skipped forward over the good blocks below it.
    void MapTablePartition(int dut, u32 p) override;
    void OnTableSearch(int index) override;
    void OnTablePageRead(int dut, int index) override { (void)dut; (void)index; }
    void OnTableFound(int dut, u32 block, int index) override;
    void OnTableBlockMarkedBad(int dut, u32 block, int index) override;
    bool CorrectTablePage(u8* page) override {
        return CorrectTable(page, m_page_sz_bytes, TableBytes());
    }

private:
    // "Debug Messages in Eventlog" into the module-wide level (an absent
    // option leaves it), and the level into m_DbgLevel.
    void ReadDebugLevel();
    void BuildImxTable(int dut);
};
