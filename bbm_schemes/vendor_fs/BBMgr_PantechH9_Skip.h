// Scheme "Pantech Bad Block Management": the image in three fixed regions
// (boot and DMSS code from block 0, data 1 from block 384, data 2 from block
// 1024), bad blocks skipped inside each, and in the first eight pages of
// block 0 a per-DUT system block for the target's flash file system: a
// 16 KB image naming the three partitions and listing the bad blocks met in
// each, written as eight 2112-byte pages of four 528-byte sectors, each
// sector's bytes in reversed 4-byte groups followed by six Reed-Solomon
// symbols over GF(2^10) packed into 8 bytes. 2048 + 64-byte pages only.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm_schemes/common/DutPageBuffers.h"
#include "ecc/ReedSolomon10.h"

class BBMgr_PantechH9_Skip : public BadBlockMgr {
public:
    BBMgr_PantechH9_Skip(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_PantechH9_Skip() override;

    // The 8 parity bytes of one sector's 520 bytes as they are stored.
    void shm_gen_ecc520(const u8* sector, u8* parity) const;

    static const char* const m_sBootDMSSSize;
    static const char* const m_sData1Size;
    static const char* const m_sData2Size;
    static const char* const m_nand_nfs_id;
    static const char* const m_OKNFS_SYS_VER;

    enum : u32 {
        kSysBlockBytes = 16384,
        kSysPages = 8,
        kSysPageBytes = 2112,
        kTableEntries = 507,  // room in each bad-block table
    };

    u32 m_Data1Start, m_Data2Start, m_Data2End;
    u32 m_BootDMSSBlocks, m_Data1Blocks, m_Data2Blocks;
    PerDutArrays<u32> m_BlockMap;  // physical block of each logical block; 0xFFFFFFFF padding
    DutPageBuffers m_SysBlock_p;   // each DUT's system block
    DutPageBuffers m_SysImage_p;   // each DUT's eight system pages

private:
    // True when a failed socket made the host stop the job.
    bool BMPBufferGenerate();
    void init_system_block(int d);
    void fill_h9_system_parameters(int d);
    // False when a region's walk passed its end: the DUT is failed (*stop
    // set when the host stops the job).
    bool MapBlocks(int d, bool* stop);
    void gen_nand_system_block_image(int d);
    void add_bad_block(u32 table, u32 block);
    static u32 getLogicalPartion(u32 block);

    u8* m_CurSysBlock_p;
    // DUTs whose map and pages were built at the last detection.
    u8 m_Built[MAX_SOCKET_NUM];
    // The sector code: six parity symbols, roots a^0 .. a^5.
    ReedSolomon10 m_Rs;
};
