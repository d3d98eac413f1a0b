// Skip schemes for multi-level-cell devices: the image is placed exactly as
// the plain skip scheme places it, and some image pages are left
// unprogrammed, so those pages stay erased on the device:
//  - fixed pages of the first image block (98; 138, 176 and 186), wherever
//    the skip translation puts that block on each DUT;
//  - every blank page (all 0xFF, main and spare area) while the host
//    programs (139).
// Reading delivers every page (the base read delivery).
#pragma once

#include "bbm/SkipCore.h"
#include "bbm_schemes/common/BlankPageSkip.h"

// The skip core with the pages of logical block 0 that LeftOut names
// delivered without data.
template <bool (*LeftOut)(u32 page)>
class Block0PageSkip : public SkipCore {
public:
    Block0PageSkip(BB_SCHEME_CTOR_ARGS) : SkipCore(BB_SCHEME_CTOR_PASS) {}

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        mode = DATA_MODE_COMMON;
        if (block == 0 && LeftOut(page))
            for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = nullptr;
    }
};

namespace MlcPages {
// Pages 2 to 5, 126 and 127 of the first block.
inline bool Mlc(u32 page) { return (page >= 2 && page <= 5) || page == 126 || page == 127; }
// Pages 4 to 9, 126 and 127 of the first block.
inline bool Mlc2(u32 page) { return (page >= 4 && page <= 9) || page == 126 || page == 127; }
}  // namespace MlcPages

class BBMgr_Skip_MLC : public Block0PageSkip<&MlcPages::Mlc> {
public:
    BBMgr_Skip_MLC(BB_SCHEME_CTOR_ARGS) : Block0PageSkip(BB_SCHEME_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_MLC() override;
};

class BBMgr_Skip_MLC2 : public Block0PageSkip<&MlcPages::Mlc2> {
public:
    BBMgr_Skip_MLC2(BB_SCHEME_CTOR_ARGS) : Block0PageSkip(BB_SCHEME_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_MLC2() override;
};

class BBMgr_Skip_MLC4 : public Block0PageSkip<&MlcPages::Mlc2> {
public:
    BBMgr_Skip_MLC4(BB_SCHEME_CTOR_ARGS) : Block0PageSkip(BB_SCHEME_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_MLC4() override;
};

class BBMgr_Skip_MLC5 : public Block0PageSkip<&MlcPages::Mlc2> {
public:
    BBMgr_Skip_MLC5(BB_SCHEME_CTOR_ARGS) : Block0PageSkip(BB_SCHEME_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_MLC5() override;
};

class BBMgr_Skip_MLC3 : public BlankPageSkip<SkipCore> {
public:
    BBMgr_Skip_MLC3(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_MLC3() override;
};
