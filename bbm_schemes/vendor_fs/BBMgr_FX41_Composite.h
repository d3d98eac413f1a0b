// A device divided at split block S into a front part, laid out by another
// registered scheme over the whole device, and a file-system part laid out
// by scheme 210 ("Datalight FlashFX Pro 4.1") on a device that begins at
// physical block S. Both sub-schemes are built through the registry, live
// in the pool beside the composite and are deleted with it; every operation
// of the scheme interface is routed by logical block:
//
//   below S + offset     the front scheme (offset: logical blocks after S
//                        that the front scheme still serves)
//   S + offset .. Bm-1   scheme 210, block - offset - S
//   Bm, Bm + 1           scheme 210, block - S: its two BMP copies
//
// with F = scheme 210's NumBlocksProgGet and Bm = F + S - 2. Scheme 210's
// physical blocks are moved up by S. Each composite scheme chooses the front
// scheme, S, the offset, the device and image cut given to scheme 210 and
// how bad blocks are reported to the sub-schemes.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_FX41_Composite : public BadBlockMgr {
public:
    void BlockNumTranslate(u32 logical, u32* physical) override;
    // The smallest of F + S, the device blocks and the image blocks.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) override;
    int ReportBadBlock(u16 dut_mask, u32 block) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_FX41_Composite() override;

    // Builds the registered scheme `id` from params: class 553 "Unsupported
    // " and " ID=0x%2X" for an id nobody registered, "Error, BBM not
    // contructed" when the registry cannot name or build it. Reported to the
    // host of params.
    BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, u32 id) const;

    BadBlockMgr* m_FrontBBM;
    BadBlockMgr* m_FX41BBM;

    // Scheme 210's id.
    static constexpr u32 kFX41Id = 210;
    // A socket scheme 210 gives no block (kept as it is, not moved by S).
    static constexpr u32 kNoBlock = 0xFFFFFFFFu;

protected:
    BBMgr_FX41_Composite(BB_SCHEME_CTOR_ARGS, const char* class_name, const char* file);

    // The composite's Initialize after its own options: the file-system part
    // starts at physical block `split`, the front scheme keeps the logical
    // blocks up to split + offset - 1, scheme 210 is given the device and the
    // image each less `cut` blocks, and no logical block at or above `limit`
    // is translated. Builds the sub-schemes not yet built (front first),
    // initialises both and selects the composite's BMP copies.
    void RouteAndBuild(u32 front_id, u32 split, u32 offset, u32 cut, u32 limit,
                       const char* front_missing);
    // The start of both composites' Initialize: the debug line, the base's
    // Initialize and the 2048-byte main area they require.
    void InitializeBase();
    // Bm: the composite's logical block of BMP copy 0.
    u32 BmpFirst();

    // Forwarding of a reported bad block: true sends every block to the
    // front scheme, false only the blocks below S; scheme 210 gets the block
    // less S from S up to the translation limit.
    bool m_FrontGetsEveryBlock;
    u32 m_Split;
    u32 m_OffsetBlocks;
    u32 m_Limit;
    // The construction words the front scheme is built from.
    BB_SCHEME_PARAMS m_Params;
    const char* m_ClassName;
    const char* m_File;
};
