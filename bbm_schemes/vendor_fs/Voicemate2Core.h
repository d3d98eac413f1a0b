// The machinery the two Voicemate2 layouts share. The target's file system
// reads block addresses (block x main bytes per block, 32 bits, most
// significant byte first) from a management page in page 0 of blocks 0 and
// 65 and from a few address blocks of the image; the scheme puts each
// socket's physical blocks there, each rewritten address and each half of
// the management page protected by a 24-bit line/column code. The address
// blocks are copied from the image into the host's work space at
// Initialize, once as the image has them and once per socket.
//
// Logical areas: fixed areas filled by skipping bad blocks inside them
// (clamped at the area's end), dynamic regions that need runs of good
// blocks, and regions of 398 blocks from block S on, each starting with two
// pairs of good blocks, then a 64-block table area and the rest.
//
// Management page (every byte not listed 0xFF):
//   0-9       "Voicemate2"
//   10 + 4s   address slot s (s < 100)
//   124-127   code of bytes 0-127 (computed with bytes 124-127 at 0xFF)
//   128 + 4(s - 100)  address slot s (100 <= s < 200)
//   252-255   code of bytes 128-255
//   256 + 4k  address of the socket's k-th listed bad block
#pragma once

#include "bbm/BBMgr_Skip.h"
#include "bbm_schemes/common/DutPageBuffers.h"

class Voicemate2Core : public BBMgr_Skip {
public:
    enum : u32 {
        kRegionBlocks = 398,
        kMaxRegions = 6,
        kMaxDyn = 10,
        kMaxSets = 8,
        kSetBlocks = 6,
    };

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    ~Voicemate2Core() override;

    // The 24-bit line/column code of n bytes (128 or 4).
    static u32 tools_calculate_ecc(const u8* data, u32 n);
    // The first good block at or after b on DUT d.
    u32 Search_Valid_Block(int d, u32 b) const;
    // The first run of n good blocks at or after b on DUT d.
    u32 Assign_Dynamic_Region(int d, u32 b, u32 n) const;

    DutPageBuffers m_MgmtPage;
    u32 m_DynRegion[MAX_SOCKET_NUM][kMaxDyn];
    u32 m_RegionPair[MAX_SOCKET_NUM][kMaxRegions][2];
    u8* m_WorkSpace;
    u32 m_MainBytes, m_SpareBytes, m_PageBytes;

protected:
    // Image blocks copied into the work space: the image's at slots
    // slot .. slot + count - 1, DUT d's copy at slot + count (d + 1) + i.
    struct CopySet {
        u32 slot, count;
        u32 blocks[kSetBlocks];
    };

    // class_name for the debug lines, file for the error reports.
    Voicemate2Core(BB_SCHEME_CTOR_ARGS, const char* class_name, const char* file);

    // ---- the layout ----
    // Sets m_RegionStart, m_Regions and the copy sets (m_Sets, m_SetCount,
    // m_Slots) from the device and the options; refuses what does not fit.
    virtual void SetLayout() = 0;
    // The slots NewDevicesNotify writes.
    virtual void FixedSlots(int d) = 0;
    // The dynamic regions and the slots of the first half before its code.
    virtual void DynamicSlots(int d) = 0;
    // The translation of the blocks below the regions (and of a tail area
    // above them).
    virtual void FixedTranslate(u32 logical, u32* physical) = 0;
    // The address blocks retargeted to a dynamic region.
    virtual void RetargetFixed() = 0;

    // ---- shared pieces for the layouts ----
    void StoreAddress(int d, u32 slot, u32 block);
    // Skip from `start`, the result clamped to `clamp`.
    u32 SkipClamped(int d, u32 logical, u32 start, u32 clamp) const;
    // Rewrites each address word of the address block (set, addr) in every
    // DUT's copy to that DUT's block: target[d] when given, else the
    // scheme's translation of the word's block; the code of each rewritten
    // word goes to the same offset of the DUT's copy of block (set, code).
    void Retarget(u32 set, u32 addr, u32 code, const u32* target);
    u8* Slot(u32 s) const { return m_WorkSpace + (size_t)s * BlockBytes(); }
    u8* Copy(u32 set, int d, u32 i) const {
        return Slot(m_Sets[set].slot + m_Sets[set].count * (u32)(d + 1) + i);
    }
    u32 BlockBytes() const { return m_PageBytes * m_pages_per_block; }  // B
    u32 BlockAddr(u32 block) const { return block * m_MainBytes * m_pages_per_block; }

    u32 m_RegionStart;  // S
    u32 m_Regions;      // regions of 398 blocks from S
    CopySet m_Sets[kMaxSets];
    u32 m_SetCount;
    u32 m_Slots;  // work-space slots of B bytes the layout uses
    const char* m_ClassName;
    const char* m_File;

private:
    u32 RegionTranslate(int d, u32 logical) const;
};
