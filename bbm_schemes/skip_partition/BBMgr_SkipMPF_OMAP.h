// Scheme "Skip with Partition style" in its 16-partition form with a boot
// partition: the "SMP" partitions with skipping inside each, and every
// logical block up to partition 1's end programmed with the image's first
// block, page for page, so that the boot block stands on each of partition
// 1's good blocks. Partition 1 keeps one block of spare room.
#pragma once

#include "bbm_schemes/common/SmpMapScheme.h"

class BBMgr_SkipMPF_OMAP : public SmpMapScheme<16> {
public:
    BBMgr_SkipMPF_OMAP(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    // Up to partition 1's end, each DUT's page is that page of the image's
    // first block; beyond it, the image page. A read delivers the image's
    // own pages.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    ~BBMgr_SkipMPF_OMAP() override;

    // The host's work space, holding the image's first block (main and
    // spare area of every page) after Initialize.
    u8* m_boot_block_p;
};
