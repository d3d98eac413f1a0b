// Scheme "Skip MPF BTSS": the 16 "QMP" partitions with skipping inside each,
// and block 0 of every device carrying, per DUT, a bad-block table page in
// pages 0 to 2 and a status page in page 3, both with a CRC-16 and a BCH
// code in the spare area; the image continues in block 0 from page 4.
// Pages are 2048 + 64 bytes (P = 2112); the pages are built per DUT in the
// host's work space after detection, DUT d's table page at 2 d P and its
// status page at (2 d + 1) P:
//   table page   BA DD B1 0C, the count n and the n listed bad blocks
//                (16-bit, high byte first, ascending), the CRC of those
//                6 + 2 n bytes low byte first, 0xFF after;
//   status page  "STAT", n, 00 01, 00 01, six 00, 0xFF to 1265, four 00 at
//                1266, 0xFF to 2019, the CRC of bytes 0-2019 low byte
//                first at 2020, 0xFF after;
//   spare area   0xFF but for each 512-byte sector i the 13 bytes of the
//                GF(2^13) t = 8 BCH parity at 4 + 14 i.
// The CRC is polynomial 0x8005 most significant bit first from 0x4F4E.
#pragma once

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm_schemes/common/PartitionMapScheme.h"

class BBMgr_MPF_BTTS : public QmpMapScheme<BBMgr_Qualcomm> {
public:
    BBMgr_MPF_BTTS(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_MPF_BTTS() override;

    enum : u32 {
        kMainBytes = 2048,
        kSpareBytes = 64,
        kPageBytes = kMainBytes + kSpareBytes,
        kWorkSpaceBytes = 8 * kPageBytes,  // two pages per DUT: 16896
        kMaxEntries = (kMainBytes - 8) / 2,
        kStatusCrcAt = 2020,
        kSectorBytes = 512,
        kParityAt = 4,
        kParityStride = 14,
        kCrcStart = 0x4F4E,
    };

    // The register after the bytes, its two bytes exchanged, so that a
    // high-byte-first store writes it low byte first.
    static u16 CalcCRC(const u8* data, u32 len);

    u32 m_MainBytes, m_SpareBytes, m_PageBytes, m_BlockBytes;
    u32 m_PartAttr[NUM_PARTITIONS];  // "QMP Partition N Attribute", read and kept
    u32 m_WorkSpaceSize;
    u8* m_WorkSpace_p;

private:
    void BuildWorkSpace();
    void BuildTablePage(u32 d, u8* page);
    void BuildStatusPage(u32 d, u8* page);
    void WriteParity(u8* page);
};
