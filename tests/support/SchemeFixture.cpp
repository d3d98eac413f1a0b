/*
 * Drives a bad-block scheme through the steps of a programming run without a real device. A scheme
 * is built from the geometry and host options, PowerUp feeds it the bad blocks of each DUT, and
 * Program then asks it where each image block goes and which bytes to write, recording the result
 * per socket. One scheme is held at a time, and building another destroys the previous one. The
 * calls that translate blocks or fetch page data need a built scheme, and the image is generated
 * on first use.
 */
#include "tests/support/SchemeFixture.h"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "host_link/LM_Phapi.h"
#include "platform/bus.h"

namespace SchemeGeometries {
SchemeGeometry X16(u32 blocks, u32 img_blocks, u32 bad_max) {
    return {"x16_1024+32", blocks, img_blocks, 64, bad_max, 1024, 32, 16};
}
SchemeGeometry Large8(u32 blocks, u32 img_blocks, u32 bad_max) {
    return {"x8_2048+64", blocks, img_blocks, 64, bad_max, 2048, 64, 8};
}
SchemeGeometry Small8(u32 blocks, u32 img_blocks, u32 bad_max) {
    return {"x8_512+16", blocks, img_blocks, 32, bad_max, 512, 16, 8};
}
std::vector<SchemeGeometry> All(u32 blocks, u32 img_blocks, u32 bad_max) {
    return {X16(blocks, img_blocks, bad_max), Large8(blocks, img_blocks, bad_max),
            Small8(blocks, img_blocks, bad_max)};
}
}  // namespace SchemeGeometries

// Rewrites the top four bits of the register and keeps the other twelve: 0xF123 with mask 0x5
// becomes 0x5123. The facade is initialized first if that has not happened yet.
void SetActiveDuts(SimHost& host, u16 dut_mask) {
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    const BusAddr reg = host.HWRegAddrGet(HWREG_SKT_CTRL);
    const u16 v = IoRead16(reg);
    IoWrite16(reg, (u16)((v & 0x0FFF) | ((dut_mask & 0xF) << 12)));
}

// A failed ASSERT leaves this helper but not the calling test, which goes on with its next
// statement.
void ExpectRegistryRow(int id, const char* name, const char* file,
                       BadBlockMgr::BB_SCHEME_CTR_FP ctor) {
    BadBlockMgr::BB_QUERY_FP q = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(id, &q));
    void* out = nullptr;
    ASSERT_TRUE(q(BBQ_SCHEME_NAME, &out));
    EXPECT_STREQ((const char*)out, name);
    ASSERT_TRUE(q(BBQ_FILE_NAME, &out));
    EXPECT_STREQ((const char*)out, file);
    ASSERT_TRUE(q(BBQ_SCHEME_CTR, &out));
    EXPECT_EQ(out, reinterpret_cast<void*>(ctor));
}

// The host is held by reference and also handed to the scheme through the parameters, so it must
// outlive the fixture.
SchemeFixture::SchemeFixture(SimHost& host, const SchemeGeometry& geometry)
    : m_host(host), m_geo(geometry), m_params{} {
    m_host.SetBlockCount(m_geo.dev_blocks);
    m_params.dev_blocks = m_geo.dev_blocks;
    m_params.img_blocks = m_geo.img_blocks;
    m_params.pages_per_block = m_geo.pages_per_block;
    m_params.blk_bad_max = m_geo.blk_bad_max;
    m_params.page_size = m_geo.page_size;
    m_params.spare_size = m_geo.spare_size;
    m_params.flash_api_p = &m_host;
    m_params.data_width = m_geo.data_width;
}

SchemeFixture::~SchemeFixture() { Destroy(); }

// The member is cleared before the object is deleted, so a second call, or the destructor after an
// explicit Destroy, finds nothing to delete.
void SchemeFixture::Destroy() {
    if (m_scheme) {
        BadBlockMgr* s = m_scheme;
        m_scheme = nullptr;
        s->DeleteObj();
    }
}

// The id reaches Construct through the host option and not as an argument, so the option has to be
// set first. The scheme comes back uninitialized, for tests that look at construction alone.
BadBlockMgr* SchemeFixture::ConstructOnly(u32 id) {
    Destroy();
    m_host.SetOption("Bad block handling type", id);
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    BadBlockMgr::GetAllBBSchemes();
    m_scheme = BadBlockMgr::Construct(&p, nullptr);
    return m_scheme;
}

BadBlockMgr* SchemeFixture::Build(u32 id) {
    ConstructOnly(id);
    return InitializeBuilt();
}

// Calls the factory directly, so neither the host option nor the scheme lookup plays a part.
BadBlockMgr* SchemeFixture::BuildWith(BadBlockMgr::BB_SCHEME_CTR_FP factory) {
    Destroy();
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    m_scheme = factory(&p);
    return InitializeBuilt();
}

// If a step raises an error, the half-initialized scheme is destroyed and the exception passed on,
// so the caller can check the report and the fixture can build again.
BadBlockMgr* SchemeFixture::InitializeBuilt() {
    try {
        m_scheme->GetBadBlockMarkOffset();
        m_scheme->Initialize();
        m_scheme->NewImageDataNotify();
    } catch (...) {
        Destroy();
        throw;
    }
    return m_scheme;
}

// Folds the per-DUT lists into one mask byte per block, with bit d for DUT d: block 5 bad on DUTs
// 0 and 2 gives 0x05. Duplicates merge, and blocks beyond the device are dropped. The calls to the
// scheme then follow in a fixed order, and its last answer is the result.
bool SchemeFixture::PowerUp(const BadLists& bad) {
    m_bbinfo.assign(m_geo.dev_blocks, 0);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d)
        for (u32 b : bad[d])
            if (b < m_geo.dev_blocks) m_bbinfo[b] |= (u8)(1u << d);

    int count = 0, flags = 0;
    u32* blocks = nullptr;
    u8 masks[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    m_scheme->GetBlocksToMarkBad(&count, &blocks, masks, &flags);
    m_scheme->NewDevicesNotify();
    // Each bad block is reported once, in ascending order, with the mask of all DUTs it is bad on.
    for (u32 b = 0; b < m_geo.dev_blocks; ++b)
        if (m_bbinfo[b] && m_scheme->ReportBadBlock(m_bbinfo[b], b) != 0)
            m_host.ErrorReport(ERR_ALGO_FAIL, __LINE__, "tests/support/SchemeFixture.cpp",
                               "Unknown error calling ReportBadBlock");
    m_scheme->ReportBackBadBlock(m_bbinfo.data());
    m_scheme->PostBadBlockInfo();
    return m_scheme->BadBlocksReadNotify();
}

std::array<std::vector<u32>, MAX_SOCKET_NUM> SchemeFixture::TranslateAll() {
    std::array<std::vector<u32>, MAX_SOCKET_NUM> out;
    const u32 n = m_scheme->NumBlocksProgGet();
    for (u32 b = 0; b < n; ++b) {
        u32 phys[MAX_SOCKET_NUM] = {0, 0, 0, 0};
        m_scheme->BlockNumTranslate(b, phys);
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) out[d].push_back(phys[d]);
    }
    return out;
}

// Block 300, page 2 starts 0x01, 0x2C, 0x02; index 3 gives 21 + 9300 + 26 = 9347, cut to 0x83.
u8 SchemeFixture::ImageByte(u32 block, u32 page, u32 index) {
    // The first bytes of a page name it; the rest is a pattern that
    // differs from page to page and from byte to byte.
    switch (index) {
        case 0: return (u8)(block >> 8);
        case 1: return (u8)block;
        case 2: return (u8)page;
        default: return (u8)(index * 7 + block * 31 + page * 13);
    }
}

// Returns an empty vector when the page lies past the image or no image has been made yet.
std::vector<u8> SchemeFixture::ImagePage(u32 block, u32 page) const {
    const u32 pb = m_geo.PageBytes();
    const size_t at = ((size_t)block * m_geo.pages_per_block + page) * pb;
    if (at + pb > m_image.size()) return {};
    return std::vector<u8>(m_image.begin() + at, m_image.begin() + at + pb);
}

const std::vector<u8>& SchemeFixture::MakeImage() {
    const u32 pb = m_geo.PageBytes();
    m_image.assign((size_t)m_geo.img_blocks * m_geo.pages_per_block * pb, 0);
    size_t at = 0;
    for (u32 b = 0; b < m_geo.img_blocks; ++b)
        for (u32 p = 0; p < m_geo.pages_per_block; ++p)
            for (u32 i = 0; i < pb; ++i) m_image[at++] = ImageByte(b, p, i);
    m_host.SetImage(m_image);
    return m_image;
}

// The end pointer is inclusive, hence the minus one. With 64 pages of 2112 bytes, a block takes
// 135168 bytes, so block 2 with count 3 covers offsets 270336 to 675839. The range must lie within
// the image, and the pointers hold until the image is made again.
ImagePageInfo SchemeFixture::Slice(u32 first_block, u32 count) {
    if (m_image.empty()) MakeImage();
    const u64 blockBytes = (u64)m_geo.pages_per_block * m_geo.PageBytes();
    ImagePageInfo info{};
    const u64 begin = first_block * blockBytes;
    info.beg_data_p = m_image.data() + begin;
    info.end_data_p = m_image.data() + begin + count * blockBytes - 1;
    info.beg_addr = (u32)begin;
    info.beg_addr_hi = (u32)(begin >> 32);
    info.start_blk = first_block;
    info.num_blks = count;
    info.kind = IMAGE_PAGE_KIND_BUFFER;
    info.stream_addr = ~0ull;
    return info;
}

// Walks the slice as a programmer would, but stores the pages in maps instead of flash. Blocks
// disabled in the host's program list are passed over, and inactive sockets stay empty.
std::array<SchemeFixture::Socket, MAX_SOCKET_NUM> SchemeFixture::Program(ImagePageInfo& slice) {
    std::array<Socket, MAX_SOCKET_NUM> out;
    const u16 active = ActiveDUTMaskGet();
    const u32 wordBytes = m_geo.data_width / 8;
    const u32 end = std::min(m_scheme->NumBlocksProgGet(), slice.start_blk + slice.num_blks);
    for (u32 b = slice.start_blk; b < end; ++b) {
        if (!m_host.BlockEnableGet(BLK_LIST_PROGRAM, b)) continue;
        u32 phys[MAX_SOCKET_NUM] = {0, 0, 0, 0};
        m_scheme->BlockNumTranslate(b, phys);
        for (u32 p = 0; p < m_geo.pages_per_block; ++p) {
            // The scheme counts in device words, so a 16-bit part needs n * 2 bytes copied below.
            const u32 n = m_scheme->NumWordsProgPerPageGet(b, p);
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
            u8* data[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
            m_scheme->PageDataGet(b, p, mode, data, slice);
            for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
                if (!(active & (1u << d))) continue;
                const u8* src = nullptr;
                if (mode == BadBlockMgr::DATA_MODE_COMMON)
                    src = data[0];
                else if (mode == BadBlockMgr::DATA_MODE_PER_DUT)
                    src = data[d];
                // This test must come before the range check, because 0xFFFFFFFF would otherwise
                // be listed as out of range. A mode that is neither common nor per-DUT leaves src
                // null and also ends up here.
                if (!src || phys[d] == 0xFFFFFFFFu) {
                    out[d].skipped.push_back({b, p});
                    continue;
                }
                if (phys[d] >= m_geo.dev_blocks) {
                    // Noted at page 0, so a block gives one entry and not one per page.
                    if (p == 0) out[d].out_of_range.push_back({b, phys[d]});
                    continue;
                }
                const std::pair<u32, u32> key{phys[d], p};
                // The lookup comes before the store, which replaces the earlier page: the rewrite
                // is listed and the last data wins.
                if (out[d].pages.count(key)) out[d].rewrites.push_back(key);
                out[d].pages[key] = Page{b, p, std::vector<u8>(src, src + (size_t)n * wordBytes)};
            }
        }
    }
    return out;
}

std::array<SchemeFixture::Socket, MAX_SOCKET_NUM> SchemeFixture::ProgramAll() {
    ImagePageInfo slice = WholeSlice();
    return Program(slice);
}

// Fetches what the scheme hands out for one page, without translating the block or looking at the
// active mask. Full pages are copied whatever the scheme's word count, and a DUT without data gets
// an empty vector.
std::array<std::vector<u8>, MAX_SOCKET_NUM> SchemeFixture::DeliveredPages(u32 block, u32 page,
                                                                          BadBlockMgr::DATA_MODE_E* modeOut) {
    ImagePageInfo slice = WholeSlice();
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    u8* data[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    m_scheme->PageDataGet(block, page, mode, data, slice);
    if (modeOut) *modeOut = mode;
    std::array<std::vector<u8>, MAX_SOCKET_NUM> out;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        const u8* src = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[d];
        if (src) out[d].assign(src, src + m_geo.PageBytes());
    }
    return out;
}
