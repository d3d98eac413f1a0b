// Scheme "Skip Bad Blocks within PrivateArea": for large-page devices (64
// spare words per page), only the private area is programmed and read: the
// first "Blocks of Private Area" logical blocks, placed by plain skipping
// from block 0.
#pragma once

#include "bbm/SkipCore.h"

class BBMgr_Skip_PRA : public SkipCore {
public:
    BBMgr_Skip_PRA(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    // min(image blocks, private-area blocks).
    u32 NumBlocksProgGet() override { return m_img_blocks < m_pra_blocks ? m_img_blocks : m_pra_blocks; }
    ~BBMgr_Skip_PRA() override;

    u32 m_pra_blocks;
};
