// Scheme "Skip_MX51", for devices with 4096 + 224-byte pages: the image goes
// by plain skipping over the device, the "BB: max allowed" blocks before the
// last four kept in reserve. The image's boot structure (the first four
// pages of its fourth-last block, 538-byte sectors of 512 data and 26 spare
// bytes) is written into each of the last four good blocks, per DUT with its
// block references moved to that DUT's physical blocks; the image's "BBDT"
// page (page 0 of the block the structure names before its first zero
// entry) receives each DUT's bad-block list. Both carry the controller's
// 14-byte BCH code (t = 8) in each sector they patch.
#pragma once

#include "bbm_schemes/common/DutPageBuffers.h"
#include "bbm_schemes/tables/ImxBootStructure.h"

class BBMgr_Skip_MX51 : public ImxBoot::BootStructureSkip {
public:
    enum : u32 {
        MAIN_BYTES = 4096,
        SPARE_BYTES = 224,
        SECTOR_BYTES = 538,
        SECTOR_SPARE = 26,
        CODED_BYTES = 524,  // a sector's bytes under its code, the parity at 524-537
        PARITY_BYTES = 14,
        SEALED_SECTORS = 2,
        BOOT_PAGES = 4,
        AREA_BYTES = BOOT_PAGES * (MAIN_BYTES + SPARE_BYTES),  // 17280
        MARK_CODES = 200,
        NO_BBT_BLOCK = 0xFFFFFFFFu,
        // The "BBDT" page: signature, count, the listed blocks.
        BBT_COUNT = 4,
        BBT_LIST = 8,
        BBT_MAX_LISTED = (CODED_BYTES - BBT_LIST) / 4,  // 129
    };
    static const u8 kBbtSignature[4];  // "BBDT"

    BBMgr_Skip_MX51(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    ~BBMgr_Skip_MX51() override;

    // The 14 parity bytes of a 538-byte sector's first 524 bytes.
    static void ECC_Skip_MX51_14BYTE(const u8* data, u8* out);
    // Class 40 without a message when the image's word at work-space
    // offset `offset` is not value, after the event-log line.
    void CompareWordOutOfWorkspace(u32 value, u32 offset);

    u32 m_MainBytes, m_SpareBytes, m_RawPageBytes, m_RawBlockBytes;
    // Logical block of the "BBDT" page; NO_BBT_BLOCK when the structure
    // names none.
    u32 m_BbtBlock;
    DutPageBuffers m_PageBuf;

protected:
    u32 ExtraFields(const ImxBoot::BootCopies::Field** fields) override;
    void SealCopy(u32 d) override;

private:
    // DUT d's "BBDT" page from the image's: null when the DUT failed.
    u8* BbtPage(u32 d, const u8* image);
};
