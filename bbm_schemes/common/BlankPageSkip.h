// Blank-page skip: while the host programs, an image page whose main and
// spare bytes are all 0xFF is delivered without data on every DUT, so the
// device page stays erased and no program command is spent on it. During
// verify, read and every other operation the page is delivered with its
// data, and the erased device page compares equal to it.
//
// A mixin over the scheme's base: BlankPageSkip<SkipCore> or over a
// partition-map frame; m_ff_page follows the base's members. The scheme's
// constructor calls AllocBlankPage with its own line and file, so a refused
// allocation is reported as the scheme's class-553 error; the page goes back
// to the heap when the object goes.
#pragma once

#include <cstring>

#include "ImagePageInfo.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/HeapArray.h"
#include "platform/ose.h"

template <class Base>
class BlankPageSkip : public Base {
public:
    // Arguments after the scheme record go on to the base (a partition
    // frame's file and texts, for example).
    template <class... Rest>
    BlankPageSkip(BB_SCHEME_CTOR_ARGS, Rest... rest)
        : Base(BB_SCHEME_CTOR_PASS, rest...) {}

    // The image page as the base delivers it (the image page for all DUTs
    // with its range checks; a partition frame gives a DUT without a
    // physical block none); during a program operation a blank one is left
    // out.
    void PageDataGet(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override {
        Base::PageDataGet(block, page, mode, data, info);
        const int* op = this->m_flash_api_p->CurrentOpGet();
        if (!op || *op != HOST_OP_PROGRAM) return;
        const u8* page_data = nullptr;
        for (int d = 0; d < MAX_SOCKET_NUM && !page_data; ++d) page_data = data[d];
        if (!IsBlankPage(page_data)) return;
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = nullptr;
        ramlog_printf("Page Skip on Blk = %d, Page = %d\n", (int)block, (int)page);
    }

    // True when the page's m_page_sz_bytes bytes (main and spare area) are
    // all 0xFF.
    bool IsBlankPage(const u8* page) const {
        return page && std::memcmp(page, m_ff_page, this->m_page_sz_bytes) == 0;
    }

protected:
    // One page of main and spare area, every byte 0xFF, from the module's
    // heap; class 553 "No enough memory for m_ff_page" when refused.
    void AllocBlankPage(u16 line, const char* file) {
        if (m_ff_page) return;
        m_ff_page.Hold(this->BBAlloc(this->m_page_sz_bytes, 1, "m_ff_page", line, file));
        std::memset(m_ff_page, 0xFF, this->m_page_sz_bytes);
    }

    HeapArray<u8> m_ff_page;
};
