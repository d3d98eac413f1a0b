// "Samsung GBBM2.2 For PIA File": the image goes into the user block area
// block for block, and the reserved block area (RBA) at the end of the device
// holds six special blocks per socket (four from its bottom, two from the
// device's top) and the replacements of the bad blocks of the locked and
// unlocked areas. The target remaps its bad blocks itself from the maps the
// control pages carry; the partition-information page comes from the
// numbered partition options, the first one the host does not know ending
// the list.
#pragma once

#include "bbm_schemes/xsr_gbbm/XsrScheme.h"

class BBMgr_GBBM2_PIA_RFS121 : public XsrScheme {
public:
    explicit BBMgr_GBBM2_PIA_RFS121(BB_SCHEME_CTOR_ARGS);

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    ~BBMgr_GBBM2_PIA_RFS121() override;

    int PCBBufferGenerate() override;

    virtual void SetSpareAreaValuesLargeDW(u8* page, u8* spare, u32 special_block);
    // The 4-byte line/column code of the 512 bytes at data into out[0..3].
    static void GetECC(const u8* data, u8* out);

    // Special blocks by index: the four bottom ones, then the two top ones.
    enum { kRba1 = 0, kRba2 = 1, kFirstUpcb = 2, kSecondUpcb = 3, kFirstLpcb = 4, kSecondLpcb = 5 };

    u8 m_partition_num;

protected:
    // A scheme of this layout under another name, with its own special
    // blocks (ctorLine: the constructor's debug line).
    BBMgr_GBBM2_PIA_RFS121(BB_SCHEME_CTOR_ARGS, const char* className, bool ctorLine, u32 numBottom,
                           u32 numTop);

    // The partition table's options, read first of all.
    virtual void ReadPartitions();
    // The geometries this scheme's pages fit.
    virtual GeometryRule Geometry() const;

    // What a special block receives: the erased page for all sockets, the
    // erased page per socket, the UPCB's pages or the LPCB's pages.
    enum Role { kErasedCommon, kErasedPerDut, kUpcbPages, kLpcbPages };
    virtual Role SpecialRole(u32 i) const;
    // After a special block's page is delivered (a scheme that finishes the
    // delivered pages).
    virtual void AfterSpecialDelivery(u8** /*data*/) {}
    // The control pages of one socket that its maps can serve.
    virtual void BuildSocket(int d);
    // The buffers of the PCB build for one socket, in their build order.
    void BuildSocketPages(int d, const u8* partSignature, u32 partVersion, u8 partTail, u32 lockBlock,
                          u32 lockedFrom, const u8* lockedHeader);

    void DeliverFF(DATA_MODE_E m, DATA_MODE_E& mode, u8** data);
    void DeliverPerDut(u8* const* bufs, DATA_MODE_E& mode, u8** data);
    // The UPCB's or the LPCB's page p by the page geometry.
    void DeliverControlPage(bool upcb, u32 page, DATA_MODE_E& mode, u8** data);

    const char* m_className;
    // Sectors 2-3 of the UPCB's page 0 on large pages carry the marks of an
    // empty sector (bytes 4-7 01 F8 00 00, chunk byte 4 FE).
    bool m_markedFill;
    // The empty map whose sector fills sectors 2-3 of the large map pages
    // (null: header sectors of the map itself).
    u8* m_pEmptyBMP;

    const char* ReportFile() const override;
    void AfterSocketAllocated(int dut) override;
    void SpareLarge(u8* page, u8* spare, u32 special_block) override;

    Xsr::PartEntry m_pPartEntries[Xsr::kMaxPartEntries];
    u8* m_pULockPCB[MAX_SOCKET_NUM];
    u8* m_pXSRPartPage[MAX_SOCKET_NUM];
    u8* m_pLockPCB[MAX_SOCKET_NUM];
    u8* m_pUBMP[MAX_SOCKET_NUM];
    u8* m_pLBMP[MAX_SOCKET_NUM];
};
