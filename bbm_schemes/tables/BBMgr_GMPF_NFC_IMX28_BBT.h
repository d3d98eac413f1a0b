// Scheme "Generic MPF NFC IMX28 BBT" (id 281): targets that boot from NAND
// through the i.MX28 boot ROM. The image, laid out in up to 16 partitions
// with skipping inside each (every partition a data partition), carries
// the boot control blocks: the scheme checks the firmware configuration
// block (block 0 page 0: checksum and Hamming(13,8) parity) and completes
// the discovered-bad-block table the image holds in pages 0 and 4 of
// blocks 4 to 7 with each socket's own bad blocks:
//   page 0 (DBBT header): 12..15 checksum (complemented byte sum of
//     16..523, LE32), 16..19 "DBBT", 24..27 LE32 bad-block count, 28..31
//     LE32 count x pages per block, 524..1035 the parity of bytes 12..523;
//   page 4 (list): 4..7 LE32 count, the bad blocks as LE32 from byte 8.
// Fields are in the target's byte view (the byte pairs of a 16-bit part
// swapped). Detection reads pages 4 to 23 of block 4 but takes no bad
// block from them.
#pragma once

#include "bbm_schemes/tables/BBMgr_MPF_Core.h"

class BBMgr_GMPF_NFC_IMX28_BBT : public BBMgr_MPF_Core {
public:
    BBMgr_GMPF_NFC_IMX28_BBT(BB_SCHEME_CTOR_ARGS);
    ~BBMgr_GMPF_NFC_IMX28_BBT() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    enum : u32 {
        kChecksumOffset = 12,
        kFingerprintOffset = 16,
        kCountOffset = 24,
        kPagesOffset = 28,
        kSumFrom = 16,
        kSumBytes = 508,      // bytes 16..523
        kParityFrom = 12,     // parity of bytes 12..523
        kParityOffset = 524,  // ... at 524..1035
        kParityBytes = 512,
        kBcbBytes = 1036,
        kListCountOffset = 4,
        kListOffset = 8,
        kDbbtFirst = 4,
        kDbbtLast = 7,
        kListPage = 4,
        kTablePages = 20,
    };

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    u32 GetNumBlocksPreProg() override { return 0; }
    int GetPreProgBlock(u32 index, u32* physical) override {
        return BadBlockMgr::GetPreProgBlock(index, physical);
    }
    void MapBlocks() override;
    int BB_TableGetNumPages() override { return kTablePages; }
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, u16** data) override;

    // The complemented sum of `count` bytes from page + start, LE32 in out.
    void ComputeCheckSum_IMX28(const u8* page, u8* out, u32 start, u32 count);

protected:
    // Partitions 0 and 1 (the boot blocks) spare at most three bad blocks.
    void CheckPartitionBlocks(int dut, u32 p) override;

private:
    void CheckFcb(const u8* image, u32 block, u32 page);
    // Completes DUT k's copy of a DBBT page (target view).
    void CompleteDbbt(int dut, u8* buf, u32 block, u32 page);
};
