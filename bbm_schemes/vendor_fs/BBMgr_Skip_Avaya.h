// Scheme "Skip Avaya": partitions back to back on the device, every block
// skipping bad blocks from block 0, only each partition's data programmed;
// page 0 of block 0 carries each DUT's boot directory: a magic number and
// nine named entries telling, in bytes on that DUT, where each partition
// starts, how much data it holds and how far it extends. The directory
// page's spare area holds a marker and the 8-bit-correcting BCH parity of
// each quarter of the page. 2048 + 64-byte pages only.
//
// Directory (428 bytes, 32-bit fields least significant byte first):
//   0   magic 0xB005F1AD        4   entries (9)
//   8 + 28j   entry j: offset, size, extent, name (16 bytes, zero-padded)
#pragma once

#include "HostMemHolder.h"
#include "bbm/BBMgr_Skip.h"
#include "bbm_schemes/common/DutPageBuffers.h"

class BBMgr_Skip_Avaya : public BBMgr_Skip {
public:
    BBMgr_Skip_Avaya(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_Avaya() override;

    enum : u32 { kParts = 16, kEntries = 9, kDirBytes = 428 };

    u32 m_PartStart[kParts];   // "QMP Partition N Start"; 0xFFFFFFFF unused
    u32 m_PartEnd[kParts];     // "QMP Partition N End" (inclusive); 0xFFFFFFFF unused
    u32 m_PartLength[kParts];  // "QMP Partition N Length": image blocks; 0 when missing
    DutPageBuffers m_DirPage_p;  // each DUT's directory page
    u32 m_blocksize;             // main bytes per block
    u32 m_PartGap[kParts];       // blocks deselected below each partition's start
    HostMemHolder m_DirHead_p;   // the four directories

private:
    // Builds the four directories; a DUT whose partitions pass the device
    // end is failed.
    bool GenerateHead();
    void BuildDirPage(int d);
    u32 m_PartsUsed;
};
