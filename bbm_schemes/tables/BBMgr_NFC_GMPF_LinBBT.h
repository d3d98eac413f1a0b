// Scheme "Multi-Partition w NFC an BBT" (id 160): up to 16 partitions with
// forward skipping inside each (blocks outside every partition have no
// place); page 0 of every block of the last used partition carries each
// socket's two-bit bad-block table laid linearly from byte 0 (block b in
// byte b / 4, 2048 blocks), "Bbt0" and version 1 in the spare of the first
// 528-byte sector and that sector's NFC v2 parity. The tables are built
// once per set of devices, after detection; bad blocks are filled with
// zeros.
#pragma once

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm_schemes/common/DutPageBuffers.h"
#include "bbm_schemes/common/PartitionMapScheme.h"

class BBMgr_NFC_GMPF_LinBBT : public QmpMapScheme<BBMgr_Qualcomm> {
public:
    BBMgr_NFC_GMPF_LinBBT(BB_SCHEME_CTOR_ARGS);
    ~BBMgr_NFC_GMPF_LinBBT() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    // physical[d] = the DUT's map entry; a block outside every partition
    // (or beyond the device) is class 40 without a message.
    void BlockNumTranslate(u32 logical, u32* physical) override;
    void BlockNumTranslate(u32 logical, u32* physical, u32 start) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) override;
    // The base checks; then each socket's table (a socket with more listed
    // bad blocks than allowed is failed instead) and the maps.
    bool BadBlocksReadNotify() override;
    int FillBadBlocksWithZeros() override { return 1; }

    enum : u32 { kTableBlocks = 2048 };  // the entries of the first sector's data
    // The first block of the table partition (the last used one); the
    // device's block count when no table is written.
    u32 m_TableBlock;
    DutPageBuffers m_TablePage;

private:
    void BuildTable(int dut);
};
