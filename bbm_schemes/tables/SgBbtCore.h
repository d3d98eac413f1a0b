// The two-bit table of the SG BBT schemes (ids 227 and 244): the image is
// skipped over each socket's bad blocks (from block 0, or inside
// partitions), and the two highest good blocks of each device carry the
// table, logical D-1 the main copy and D-2 the mirror, each as two pages:
//
//   header page (page 0)        bitmap page (page 1)
//   0..3   "BBT" 00             0 .. D/4-1  two-bit entries (block b in
//   4..7   LE32 0                           byte b/4, 11 good, 00 bad)
//   8..11  LE32 copy (0 / 1)    the rest of the main area 0xFF
//   12..15 LE32 0x200
//   16..19 LE32 bad-block count
//   20..30 00, then 0xFF to the end of the main area
//
// Spare bytes 0..15 of each page hold eight 16-bit codes, code m over main
// bytes 256m .. 256m+255 (low byte first); the rest of the spare is 0xFF.
// The pages are built per socket in the host's work space (socket k's four
// pages at 4 x page bytes x k: main copy pages 0 and 1, mirror pages 0 and
// 1). The schemes serve main areas of 2048 words only; the bad-block mark
// is at spare byte 48. The table is not read back.
#pragma once

#include "bbm/BBMgr_Skip.h"
#include "bbm_schemes/common/PartitionCore.h"

class SgBbtCore : public BBMgr_Skip {
public:
    enum : u32 {
        kMainWords = 2048,
        kMarkOffset = 48,
        kCodes = 8,           // codes per page, over the first 2048 main bytes
        kCodeBytes = 256,     // main bytes per code
        kPagesPerSocket = 4,  // two pages per copy
        kHeaderZeros = 31,    // header bytes 0..30 before the 0xFF fill
    };

    // The scheme's file text names the geometry refusal ("Not supported
    // NAND GEOMETRY ", class 553) for a main area other than 2048 words.
    SgBbtCore(BB_SCHEME_CTOR_ARGS, const char* file);
    ~SgBbtCore() override {}

    // The 16-bit code of `bytes` bytes (called with 256): the XOR, over the
    // data bits that are 1, of bit address A (8 x byte + bit) in bits 0-10,
    // bit 12 for an even A, bit 13 when bit 1 of A is 0, bit 15 when A >> 2
    // has an even number of one bits; stored low byte first.
    static void NAND_m_Ecc1Calculate(const u8* data, u8* code, u32 bytes);

    void BlockNumTranslate(u32 logical, u32* physical) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    void NewDevicesNotify() override;
    // The base checks, the image's blocks (MapImage), the table blocks and
    // each socket's pages; a socket whose image would reach a table block,
    // or without two good blocks for the table, is failed.
    bool BadBlocksReadNotify() override;

    // Work-space page `page` (0..3) of DUT k.
    u8* SocketPage(int dut, u32 page) const {
        return m_WorkSpace + (size_t)m_PageBytes * (kPagesPerSocket * (u32)dut + page);
    }

protected:
    // The maps (class 553 "Malloc is not successful." when refused), the
    // table blocks selected for programming, and the work space of four
    // pages per socket (class 545 when it is smaller). A device whose
    // entries do not fit the main area is class 552.
    void SgSetUp();
    // Places the image's logical blocks in every DUT's map, each entry
    // 0xFFFFFFFF (no block) until then.
    virtual void MapImage() = 0;
    // Whether logical block `logical` is image data the job programs.
    bool Programmed(u32 logical);
    u32 ListedCount(int dut) const;

    u32 m_MainBytes, m_SpareBytes, m_PageBytes, m_BlockBytes;
    PartitionCore::PerDutBlockMap m_BlockMap;
    u8* m_WorkSpace;
    u32 m_TableBlk[MAX_SOCKET_NUM];  // scratch: a table block per DUT
    const char* m_File;
    char m_Msg[120];

private:
    void ResetPages(int dut);
    void BuildPages(int dut);
};
