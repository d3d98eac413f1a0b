// Scheme "BBM ICERA": a device for a boot loader that starts from a set of
// header blocks at the bottom of the device. Each header block 0 .. copies-1
// carries per DUT
//   page 0  the header page: the image's page with, little-endian,
//           bytes 0-3 the checksum of bytes 4-59, 16-19 the device blocks,
//           20-23 the copy number, 24-39 the DUT's physical blocks of the
//           four boot-code copies;
//   page 1  the bad-block bitmap: bit b mod 8 of main byte b / 8 set for
//           each bad block b, the rest of the main area 0x00, the spare
//           area 0xFF;
// both with a 14-bit code per 528-byte fragment f of the raw page, little-
// endian at raw byte main + 16 f + 8. Pages are built in the 8-bit layout;
// a 16-bit part gets them with the bytes of each pair exchanged. Above the
// headers come the boot-code copies (skipped past bad blocks), their spare
// blocks (not programmed) and up to five file-system partitions, each
// filled with skipping from its own start. At power-up the bitmaps are read
// back (the table style of detection). The header area's layout, options
// and read-back are shared with the variant that protects the pages with a
// stronger code (ICERA 4bit ECC), which overrides the code hooks.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm/HeapArray.h"
#include "bbm_schemes/common/DutPageBuffers.h"

class BBMgr_ICERA : public BadBlockMgr {
public:
    BBMgr_ICERA(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    bool BBMDisturbBlankCheck() override { return m_dwMaxBBallowedWithinHeaderArea != 0; }
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, u16** data) override;
    int BB_TableGetNumPages() override { return (int)m_dwNumHeaderCpy; }
    int BB_GetBadBlockInfo(u8* bad_block_info) override;
    ~BBMgr_ICERA() override;

    // The header checksum of len bytes: per 4-byte group b0 b1 b2 b3 the sum
    // gains b1 x 65536 + b0 x 256 + b2; folded to 16 bits, complemented.
    static u32 CalculateChecksumI4(const u8* data, u32 len);
    // The 14-bit fragment code: bits 4-13 the XOR of the indices of the
    // bytes of odd parity, bits 0-3 checks on the XOR of all bytes.
    static u16 mphalnand_ECCCalculate(const u8* data, u32 len);
    // The file-system partition in use that holds block, else -1.
    int FindFSPartition(u32 block) const;

    enum : u32 {
        kFragmentBytes = 528,
        kCodeOffset = 8,   // from the main area's end, + 16 per fragment
        kCodeStride = 16,
        kPartitions = 5,
        kBootCopiesListed = 4,
        kChecksumFrom = 4,
        kChecksumBytes = 56,
    };

    u32 m_RBAStart, m_RBABlocks, m_UBAStart, m_UBABlocks;
    int m_LastTablePage;
    HeapArray<u8> m_BadBlockInfo_p;
    u32 m_dwNumHeaderCpy;
    u32 m_dwMaxBBallowedWithinHeaderArea;
    u32 m_dwBootCodeBlocks;
    u32 m_dwBootCodeCopies;
    u32 m_dwImageFSStartBlock;
    u32 m_FSStart[kPartitions], m_FSBlocks[kPartitions], m_FSMaxBB[kPartitions];
    u32 m_BootSpareBlocks;
    DutPageBuffers m_HeaderPage_p, m_BitmapPage_p, m_WorkPage_p;

protected:
    // What a variant of the header area changes.
    struct Variant {
        const char* file;       // error reports
        const char* name;       // class name on the debug channel
        const char* no_memory;  // a refused page buffer
        u32 code_bytes;         // code bytes at main + 16 f + 8 of each fragment
        bool boot_end_field;    // header bytes 56-59: the boot area's last block
        bool listed_max_check;  // a DUT listing more than "BB: max allowed" fails here
    };
    BBMgr_ICERA(BB_SCHEME_CTOR_ARGS, const Variant& variant);
    const Variant m_Variant;

    // The codes of every fragment of a page in the 8-bit layout, in order.
    virtual void WritePageCodes(u8* page);
    // True when every fragment's code matches.
    virtual bool CheckPageCodes(const u8* page, int dut, int index);
    bool InUse(u32 i) const { return m_FSStart[i] < NumBlocksProg() && m_FSBlocks[i] != 0; }
    u32 NumBlocksProg() const;
    void BuildHeaderPage(int d, u32 copy, const u8* image, u8* out);
    void BuildBitmapPage(int d, u8* out);
    // Converts between the 8-bit layout and the device's (a 16-bit part's
    // pairs exchanged).
    void ToDeviceLayout(u8* page);
};
