// Scheme "MTK Android Nand Writer 6516" (id 238): the image skips bad blocks
// from block 0, and one more logical block, the marker block, goes to the
// last device block on every DUT. Its pages tell the target to re-mark its
// bad blocks: pages 0, 1, ppb - 4 and ppb - 2 carry the text MARK and a zero
// byte at the bad-block mark position, the last page lists the DUT's bad
// blocks (32 bits each, most significant byte first, then zeros), every
// other page is erased (0xFF). These pages come from the scheme's own
// buffers, never from the image.
#pragma once

#include "HostMemHolder.h"
#include "bbm/BBMgr_Skip.h"
#include "bbm_schemes/common/DutPageBuffers.h"

class BBMgr_MTK6516 : public BBMgr_Skip {
public:
    // "BB: mark position" standing for the default, and the default.
    enum { MARK_POS_DEFAULT_CODE = 0x0FFFFFFF, MARK_POS_DEFAULT = 24 };
    static const char MARK[41];  // with its terminating zero

    BBMgr_MTK6516(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    // The marker block goes to the last device block on every DUT, bad or
    // not; any other block is the skip translation.
    void BlockNumTranslate(u32 logical, u32* physical, u32 start) override;
    // One block more than plain skip: the marker block is the last.
    u32 NumBlocksProgGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    // The base checks; a DUT whose last data block would land on the
    // marker block fails.
    bool BadBlocksReadNotify() override;
    bool NeedBBMStyleErase() override { return true; }
    ~BBMgr_MTK6516() override;

    // Byte of the text pages that carries the zero mark.
    u64 MarkByte() const { return 2 * ((u64)m_mainarea_sz_bytes / 2 + m_MarkPos); }
    // DUT d's list page into its page buffer.
    void FillListPage(u32 d);

    u32 m_MarkerLogBlk;
    bool m_bSetBBTable;
    u32 m_MarkPos;
    DutPageBuffers m_PageBuf_p;  // per DUT: the list page
    HostMemHolder m_TextPage;    // the marker's text page, common to all DUTs
    HostMemHolder m_BlankPage;   // its erased pages

protected:
    // The base checks (the flag clear meanwhile), the text posted when
    // post_mark, then the flag set and posted.
    bool BaseReadNotify(bool post_mark);
};
