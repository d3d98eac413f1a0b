// Scheme "Lexmark RBA style": image blocks stay at their own numbers; a bad
// block is replaced by a block of the reserved block area below
// "Lex: Next Block of Reserved Area" (the r-th lowest listed block by the
// r-th block down from that top, listed or not). Block 0 of every DUT
// carries the remap table the target reads:
//
//   page 0            the image page with the header fields of the remap
//                     page at bytes 68-79, 104-111 and 132-135
//   page 30 (512-byte main areas) or 63 (2048-byte main areas)
//                     the image page with the DUT's entries from byte 0
//                     (512) or 1024 (2048), 4 bytes each in list order
//
// Every field is a 32-bit value in the byte order "Lex: Data Swap Mode"
// names (2: least significant byte first; 1: the same with its 16-bit
// halves exchanged; other: most significant byte first); an entry is
// replacement + 65536 x bad block. Both pages carry at the spare position
// of their coded sector a group of 16 bytes: 0x00, three copies of the
// CRC-16 low byte and three copies of the 32-bit line/column code word
// (least significant byte first) of GenerateECCandCRC_512 over the sector
// with the bytes of every 4-byte group reversed. The bytes are placed in
// the page as laid out, on a 16-bit part too.
//
// At power-up the table page is read back (the table style of detection):
// a DUT's page counts only when its spare group checks (one wrong data bit
// is corrected by the code, the CRC byte confirms the result).
#pragma once

#include "HostMemHolder.h"
#include "bbm/BadBlockMgr.h"
#include "bbm_schemes/tables/ReplaceTableCore.h"

class BBMgrLexmarkRBA : public BadBlockMgr {
public:
    BBMgrLexmarkRBA(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, u16** data) override;
    int BB_TableGetNumPages() override { return 1; }
    int BB_GetBadBlockInfo(u8* bad_block_info) override;
    int ErrorBitsAllowedPerSector(int block) override;
    int TotallyErrorBitsAllowedInBlock(int block) override;
    ~BBMgrLexmarkRBA() override;
    // Added after the destructor: the start block is not used.
    virtual void BlockNumTranslate(u32 logical, u32* physical, u32 start);

    // Remap-page offsets.
    enum : u32 {
        kIdAt = 68,
        kBlockWordsAt = 72,
        kDeviceWordsAt = 76,
        kBadMaxAt = 104,
        kTablePosAt = 108,
        kMainBytesAt = 132,
        kEntriesAt = 176,
        kSpareGroupBytes = 16,
    };

    // Where block 0 keeps the entries: page and byte offset in the main
    // area; the spare position of the table page's code group. False for
    // main areas other than 512 and 2048 bytes.
    bool TableLayout(u32* page, u32* offset, u32* spare) const;
    // Entries a DUT's table can hold: min(reserved blocks, bad-block limit).
    u32 MaxEntries() const;
    // A 32-bit field in the byte order of the swap mode.
    void PutField(u8* at, u32 v) const;
    // The bad block and replacement of the entry at `at`, decoded in the
    // swap mode the writer used.
    void GetEntry(const u8* at, u32* bad, u32* replacement) const;
    // The 16-byte group of the sector at `sector` written at `group`.
    static void WriteSpareGroup(const u8* sector, u8* group);
    // Checks the group of a sector read back; one wrong bit of the sector
    // (in `sector`, which may be corrected in place) is put right. False
    // when the group does not belong to the sector.
    static bool CheckSpareGroup(u8* sector, const u8* group);

    u32 m_ReservedBlocks;           // "Lex: Number of Reserved blocks"
    u32 m_ReservedTop;              // "Lex: Next Block of Reserved Area"
    u32 m_DataSwapMode;             // "Lex: Data Swap Mode"
    DutPageBuffers m_RemapPage_p;   // per DUT remap page
    PerDutArrays<u32> m_Replace_p;  // replacement of list record j
    u32 m_ManufacturerId, m_DeviceId;
    u32 m_TablePosMain, m_TablePosRaw;
    int m_TableRead[MAX_SOCKET_NUM];  // -1: no table read back from that DUT
    HostMemHolder m_BadBlockInfo_p;   // one byte per block, bit d for DUT d + 1
    DutPageBuffers m_PageBuf_p;       // per DUT page being delivered
    int m_MaxErrorBits;
    u32 m_NoErrStart, m_NoErrBlocks;
    // Records of each DUT whose replacement holds (0: failed or not yet
    // detected, which keeps the logical numbers).
    u32 m_ReplaceValid[MAX_SOCKET_NUM];
    u8 m_TableBuilt[MAX_SOCKET_NUM];

    static const char* const m_spec_func_mfr_id;           // "Lex: Manufactory ID"
    static const char* const m_spec_func_dev_id;           // "Lex: Device ID"
    static const char* const m_spec_func_reserved_blocks;  // "Lex: Number of Reserved blocks"
    static const char* const m_spec_func_next_reserved;    // "Lex: Next Block of Reserved Area"
    static const char* const m_spec_func_swap_mode;        // "Lex: Data Swap Mode"
    static const char* const m_spec_func_max_error_bits;   // "Max Error Bits Per Block"
    static const char* const m_spec_func_no_err_start;     // "No Error Bits Area: Start Block"
    static const char* const m_spec_func_no_err_blocks;    // "No Error Bits Area: Num Blocks"

private:
    void BuildRemapPage(int d);
    u8* BadBlockInfo() const { return static_cast<u8*>(m_BadBlockInfo_p.get()); }
};
