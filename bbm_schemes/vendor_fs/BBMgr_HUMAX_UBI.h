// Scheme "HUMAX UBI Style": the image's block 0 is a partition header made
// by the target's build tools (never programmed). Each of up to 15
// partitions has a logical extent in the image (its data in image blocks
// LStart + 1 .. LStart + LSize, the partitions back to back from block 1)
// and a physical extent PStart .. PStart + PSize - 1 on the device, inside
// which bad blocks are skipped. A UBI partition also gets PSize - LSize
// "blank" logical blocks after all the data, which fill the rest of its
// physical extent with a block whose page 0 is a UBI erase-counter header;
// an image block of it whose page 0 is erased is written as such a header
// block too.
//
// Image header (block 0): bytes 4-7 the partition count, little-endian;
// 0x200 .. 0x2EF fifteen entries LStart, LSize, PStart, PSize, 32 bits each,
// little-endian in the 8-bit layout (a 16-bit part's pairs exchanged
// first); 0x2F0 .. 0x2FE one byte per partition, 1 for UBI.
//
// Erase-counter header page: 0xFF but for the 64-byte UBI header with each
// 4-byte group reversed (so every field reads least significant byte
// first) and, per 512-byte main sector s, the 7 bytes of the GF(2^14) t = 4
// code over the sector and nine 0xFF bytes at spare 16 s + 9; a 16-bit
// part gets it with its pairs exchanged.
#pragma once

#include "HostMemHolder.h"
#include "bbm/BBMgr_Qualcomm.h"
#include "bbm_schemes/common/DutPageBuffers.h"

class BBMgr_HUMAXUBI : public BBMgr_Qualcomm {
public:
    BBMgr_HUMAXUBI(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override { return m_img_blocks; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_HUMAXUBI() override;

    enum : u32 {
        kMaxPartitions = 15,
        kCountAt = 4,
        kTableAt = 0x200,
        kUbiFlagsAt = 0x2F0,
        kHeaderBytes = 64,
        kImgSeqAt = 24,
        kSectorBytes = 512,
        kFreeBytes = 9,
        kParityAt = 9,
        kParityBytes = 7,
        kSpareStride = 16,
    };
    enum { LSTART = 0, LSIZE = 1, PSTART = 2, PSIZE = 3 };

    // Every DUT's map from its bad-block list.
    void MapBlocks();
    // The 7 parity bytes of each 512-byte sector of main into spare.
    void CalculateSpareData(const u8* main, u8* spare);
    // Reverses each 4-byte group of the first len bytes.
    static void SwapBuff(u8* buf, u32 len);

    PerDutArrays<u32> m_dwBlockMap;  // per DUT, per image block: physical block or 0xFFFFFFFF
    HostMemHolder m_ec_hdr_page[kMaxPartitions];
    HostMemHolder m_blank_page;
    u32 m_part_info[kMaxPartitions][4];
    u32 m_Blank_info[kMaxPartitions][2];  // per UBI partition, its blank blocks [start, end)
    u32 m_num_partitions;
    u32 m_tot_img_blks;
    u32 m_tot_real_img_blks;
    u8 IsUBIFS[kMaxPartitions];
    u32 blankdatacheck;
    u32 currentblocknum;
    u32 m_header_blocks;

private:
    bool IsUbi(u32 j) const { return IsUBIFS[j] == 1 && m_part_info[j][LSIZE] != 0; }
    void CheckImageHeader();
    void BuildHeaderPage(u32 j, u8* page);
    bool IsBlank(const u8* page) const;
};
