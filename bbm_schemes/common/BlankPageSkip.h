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
#include "platform/ose.h"

template <class Base>
class BlankPageSkip : public Base {
public:
    BlankPageSkip(BB_SCHEME_CTOR_ARGS) : Base(BB_SCHEME_CTOR_PASS), m_ff_page(nullptr) {}
    ~BlankPageSkip() override {
        BBHeapFree(m_ff_page);
        m_ff_page = nullptr;
    }

    // The image page for all DUTs (the base delivery with its range checks);
    // during a program operation a blank one is left out.
    void PageDataGet(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        mode = BadBlockMgr::DATA_MODE_COMMON;
        const int* op = this->m_flash_api_p->CurrentOpGet();
        if (!op || *op != HOST_OP_PROGRAM) return;
        if (!IsBlankPage(data[0])) return;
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
        m_ff_page = static_cast<u8*>(this->BBAlloc(this->m_page_sz_bytes, 1, "m_ff_page", line, file));
        std::memset(m_ff_page, 0xFF, this->m_page_sz_bytes);
    }

    u8* m_ff_page;
};
