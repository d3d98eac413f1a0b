// "Samsung GBBM2_UPCB": the GBBM2 layout in which, on 2048-byte pages, both
// UPCB blocks carry a "ULOCKPCH" page naming each other over the image's own
// page, the LPCB page's image content can come from the image's last block
// ("LPCB location in image file"), and read and verify cover the special
// blocks too.
#pragma once

#include "bbm_schemes/xsr_gbbm/BBMgr_GBBM2.h"

class BBMgr_GBBM2_UPCB : public BBMgr_GBBM2 {
public:
    explicit BBMgr_GBBM2_UPCB(BB_SCHEME_CTOR_ARGS);

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) override;
    ~BBMgr_GBBM2_UPCB() override;

    // The image page at any image block, shared by all sockets: from the
    // slice when it lies inside it, else fetched from the host.
    virtual void PageDataGetExtra(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                  ImagePageInfo& info);

    // 0: the LPCB's image content is the logical block after UPCB #2; 1: the
    // image's last block.
    u32 m_LPCB_Location;

protected:
    const char* ReportFile() const override;
    GeometryRule Geometry() const override;
    void ReadSchemeOptions() override;

    // The page fetched from the host for a page outside the slice.
    u8* m_pExtraPage;
};
