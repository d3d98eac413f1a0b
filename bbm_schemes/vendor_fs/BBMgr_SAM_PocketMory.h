// Scheme "Samsung PocketMory Filesystem": the target's flash translation
// layer splits the device into 1, 2 or 4 banks, each holding the same seven
// partitions (block numbers relative to the bank). Most blocks map one to
// one; the third partition packs its data into pairs of good blocks; bad
// blocks of the fourth and seventh partitions are replaced, in the order of
// the bank's bad-block list, by blocks of the sixth (the VFS reserved
// area). Each bank's VFL context (its bad-block list, bad-unit bitmap and
// status words) goes per socket into page 0 of the fifth partition's first
// block, its four pair flags into page 126 of the bank's first block. Every
// page built carries a spare area of 4-bit BCH parity (extended by x + 1)
// over its sectors.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm_schemes/common/BlankPageSkip.h"
#include "bbm_schemes/common/DutPageBuffers.h"
#include "bbm_schemes/common/PartitionCore.h"

class BBMgr_SAMSUNG_Pocketmory : public BlankPageSkip<BadBlockMgr> {
public:
    BBMgr_SAMSUNG_Pocketmory(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_SAMSUNG_Pocketmory() override;

    // 0 when the block is in DUT dut's (0 = DUT 1) bad-block list, else 1.
    u32 CheckInitialBad(u32 block, u32 dut) const;
    // The spare area of a built page over its main area: kind 0 flag page,
    // kind 1 context page. The spare is expected to start as 0xFF.
    void MakeSpareData(const u8* main, u8* spare, u32 kind) const;
    // The 7 parity bytes of length data bytes.
    static void enc_reg(u32 length, const u8* data, u8* parity);

    enum : u32 {
        kParts = 7,
        kMaxBanks = 4,
        kCxtBytes = 2012,     // one VFL context record
        kListEntries = 800,   // reserve status / bad-block list entries
        kFlagBlocks = 8,      // blocks of the fifth partition the pair flags cover
        kBitmapBlocks = 16384,  // bank-relative blocks the bad-unit bitmap covers
        kFlagPage = 126,      // page of a bank's first block with the flags
        // Offsets in the record.
        kCxtBank = 0,
        kCxtTable = 4,
        kCxtStatus = 140,
        kCxtCount = 144,
        kCxtCount2 = 150,
        kCxtList = 152,
        kCxtBitmap = 1752,
        kCxtFlags = 2008,
    };

    // "PocketMory N Start", "... End", "... Length", "... Option", N = 1 .. 7.
    static const char* const m_sOptionNames[kParts][4];

    u32 m_dwPad[kParts];
    PartitionCore::PerDutBlockMap m_BlockMap;  // logical -> physical, per DUT
    DutPageBuffers m_PageBuf;   // the page built last, per DUT
    u32 m_dwPartStart[kParts], m_dwPartEnd[kParts], m_dwPartLength[kParts], m_dwPartOption[kParts];
    DutPageBuffers m_VFLCxt;    // per DUT, the context of bank b at b x kCxtBytes
    u32 m_dwPhyBankStart[kMaxBanks];
    u32 m_dwLogBankStart[kMaxBanks];
    u32 m_dwTotBankNum;
    u32 m_Plane;  // 2 when the planes pair blocks

    // Bank b's context of DUT d.
    u8* Cxt(u32 d, u32 b) const { return m_VFLCxt[d] + kCxtBytes * b; }
    u32 BankBlocks() const { return m_dev_blocks / m_dwTotBankNum; }

private:
    void ReadLayout();
    void SelectBlocks();
    void MakeVFLCxtLs(u32 d);
    void MapBlocks(u32 d);
    bool Bad(u32 d, u32 bank, u32 x) const { return CheckInitialBad(m_dwPhyBankStart[bank] + x, d) == 0; }
    // map(bank's logical x) = physical; only for x inside the bank's
    // logical blocks.
    void MapSet(u32 d, u32 bank, u32 x, u32 physical);
    // Step of the k3 / k6 replacement for bank-relative block x; false
    // (nothing mapped) when its reserve block would lie past the VFS
    // reserved area.
    bool Replace(u32 d, u32 bank, u32 x);
    // The flag page or the context page of DUT d into m_PageBuf[d].
    void BuildFlagPage(u32 d, u32 bank);
    void BuildContextPage(u32 d, u32 bank);
};
