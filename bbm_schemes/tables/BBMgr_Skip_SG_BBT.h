// Scheme "Skip_SG_BBT" (id 227): the image skipped over each socket's bad
// blocks from block 0 up to D - "BB: max allowed" - 1, and the SG two-bit
// table (SgBbtCore) on the two highest good blocks of each device.
#pragma once

#include "bbm_schemes/tables/SgBbtCore.h"

class BBMgr_SG_BBT : public SgBbtCore {
public:
    BBMgr_SG_BBT(BB_SCHEME_CTOR_ARGS);
    ~BBMgr_SG_BBT() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The base set-up, the maps, the table blocks selected and the blocks
    // between the skip area and the table blocks deselected (they have no
    // physical block), the work space.
    void Initialize() override;

protected:
    void MapImage() override;
};
