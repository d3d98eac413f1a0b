// Scheme "Skip HCC EFFS": skip bad blocks as "Skip Bad Blocks" does, and
// write into the last page of block 0 of every DUT the list page the target's
// flash file system reads (raw page bytes, values least significant byte
// first, no byte-pair exchange on a 16-bit part):
//
//   0-3        42 23 1A BB
//   4-7        CRC-32 (Crc32LsbUpdate from register 1) of bytes 8-2047
//   8-9        n, the DUT's listed bad-block count
//   10 + 2i    bad block i of the list (16 bits), in list order
//   ... 2051   0xFF
//   2052-2055  bit-address code of bytes 0-2047 (CalculateECC_SpareArea)
//   2056-2059  53 74 98 78
//   2060 ...   0xFF
#pragma once

#include "bbm/BBMgr_Skip.h"
#include "bbm_schemes/common/DutPageBuffers.h"

class BBMgr_Skip_HCC_EFFS : public BBMgr_Skip {
public:
    BBMgr_Skip_HCC_EFFS(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    using BBMgr_Skip::BlockNumTranslate;

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_HCC_EFFS() override;

    // The bit-address code of len bytes (taken as little-endian 32-bit
    // words, a last part word ignored): the XOR of 0xFFFF x (n + 1) over
    // every set bit n = 8 x byte + bit; stored to out least significant
    // byte first.
    static void CalculateECC_SpareArea(u8* out, const u8* data, u32 len);
    // The list page's CRC of len bytes from register 1, to out least
    // significant byte first; a null data pointer gives 1.
    static void CalculateECC_Page63_CRC32(u8* out, const u8* data, u32 len);

    // Fixed offsets of the list page.
    enum : u32 {
        kCrcAt = 4,
        kCountAt = 8,
        kEntriesAt = 10,
        kCodedBytes = 2048,  // signature, CRC and list
        kCodeAt = 2052,
        kTailAt = 2056,
        kListPageBytes = 2060,
    };

    u32 m_RawPageBytes;           // main and spare bytes of a page
    DutPageBuffers m_ListPage_p;  // each DUT's list page

private:
    void BuildListPage(int d);
};
