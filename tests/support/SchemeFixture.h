// Scheme test fixture: builds a scheme by unique id from a small geometry,
// feeds per-DUT bad-block lists through the scheme interface in the order
// the algorithm uses after detection, translates every logical block for
// every DUT and collects the page data that each socket receives, as the
// program pass would deliver it.
//
// The facade must be set up with a registered host first (LmTestEnv); the
// scheme object lives in the facade's pool and is deleted by the fixture, so
// keep the fixture inside the test body (or Destroy() it before the
// environment's TearDown resets the pool).
#pragma once

#include <array>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ImagePageInfo.h"
#include "bbm/BadBlockMgr.h"
#include "sim/SimHost.h"
#include "tests/support/HostLog.h"
#include "tests/support/SkipModel.h"

// Geometry of a small test device.
struct SchemeGeometry {
    std::string name;
    u32 dev_blocks;
    u32 img_blocks;
    u32 pages_per_block;
    u32 blk_bad_max;
    u32 page_size;   // main-area words
    u32 spare_size;  // spare words
    u8 data_width;   // 8 or 16
    u32 PageBytes() const { return (page_size + spare_size) * data_width / 8; }
    u32 MainBytes() const { return page_size * data_width / 8; }
};
// A geometry by its name in parameterised tests' output.
inline void PrintTo(const SchemeGeometry& g, std::ostream* os) { *os << g.name; }

namespace SchemeGeometries {
// x16 part: 1024 + 32 words, 64 pages per block.
SchemeGeometry X16(u32 blocks = 32, u32 img_blocks = 24, u32 bad_max = 4);
// 8-bit part: 2048 + 64 bytes, 64 pages per block.
SchemeGeometry Large8(u32 blocks = 32, u32 img_blocks = 24, u32 bad_max = 4);
// 8-bit part: 512 + 16 bytes, 32 pages per block.
SchemeGeometry Small8(u32 blocks = 32, u32 img_blocks = 24, u32 bad_max = 4);
// The three above with the same block counts, for parameterised tests.
std::vector<SchemeGeometry> All(u32 blocks = 32, u32 img_blocks = 24, u32 bad_max = 4);
}  // namespace SchemeGeometries

// Bad blocks per DUT (index 0 = DUT 1), any order; reported ascending.
typedef std::array<std::vector<u32>, MAX_SOCKET_NUM> BadLists;

// Makes DUTs active in the facade's socket-control register (bit 0 = DUT 1).
void SetActiveDuts(SimHost& host, u16 dut_mask);

// The registry's row for scheme id: its display name, its file name and its
// factory, each asserted as the registry answers it.
void ExpectRegistryRow(int id, const char* name, const char* file,
                       BadBlockMgr::BB_SCHEME_CTR_FP ctor);


class SchemeFixture {
public:
    // One page as a socket received it.
    struct Page {
        u32 logical_block;
        u32 page;
        std::vector<u8> data;
    };
    // What one socket received: keyed by (physical block, page).
    struct Socket {
        std::map<std::pair<u32, u32>, Page> pages;
        // Pages that arrived twice at the same physical address.
        std::vector<std::pair<u32, u32>> rewrites;
        // Pages with no data for this socket: (logical block, page).
        std::vector<std::pair<u32, u32>> skipped;
        // Logical blocks translated at or beyond the device end (other than
        // 0xFFFFFFFF) on an active socket, which the algorithm refuses:
        // (logical block, physical block). Their pages are not recorded.
        std::vector<std::pair<u32, u32>> out_of_range;
    };

    SchemeFixture(SimHost& host, const SchemeGeometry& geometry);
    ~SchemeFixture();
    SchemeFixture(const SchemeFixture&) = delete;
    SchemeFixture& operator=(const SchemeFixture&) = delete;

    SimHost& host() { return m_host; }
    const SchemeGeometry& geometry() const { return m_geo; }
    // The record schemes are built from: the geometry, this host, die words
    // and user-data limit 0. Change it through MutableParams before Build.
    BadBlockMgr::BB_SCHEME_PARAMS Params() const { return m_params; }
    BadBlockMgr::BB_SCHEME_PARAMS& MutableParams() { return m_params; }

    // As the algorithm's first Initialize: the registry listing, Construct
    // with the option "Bad block handling type" = id, GetBadBlockMarkOffset,
    // Initialize and NewImageDataNotify. A scheme whose Initialize raises is
    // deleted and the error goes on.
    BadBlockMgr* Build(u32 id);
    // The same with a factory in place of the registry (a test's own
    // scheme class, e.g. &BBSchemeFactory<MyScheme>).
    BadBlockMgr* BuildWith(BadBlockMgr::BB_SCHEME_CTR_FP factory);
    // Only the construction (no Initialize).
    BadBlockMgr* ConstructOnly(u32 id);
    BadBlockMgr* scheme() { return m_scheme; }
    // Deletes the scheme (also done by the destructor).
    void Destroy();

    // As the algorithm after detection: GetBlocksToMarkBad, NewDevicesNotify,
    // ReportBadBlock for each bad block in ascending order with its DUT mask
    // (a nonzero answer is class 553 "Unknown error calling ReportBadBlock",
    // as the algorithm reports it), ReportBackBadBlock, PostBadBlockInfo,
    // BadBlocksReadNotify. Returns the last answer (true: a socket failed
    // and the host said stop; the algorithm then reports class 553).
    bool PowerUp(const BadLists& bad);
    // The one-byte-per-block table of the last PowerUp.
    const std::vector<u8>& BadBlockInfo() const { return m_bbinfo; }

    // Physical block of every logical block below NumBlocksProgGet(), per
    // DUT: result[d][logical].
    std::array<std::vector<u32>, MAX_SOCKET_NUM> TranslateAll();

    // An image of img_blocks blocks in which every byte tells its block,
    // page and position (see ImageByte); assigned to the host too.
    const std::vector<u8>& MakeImage();
    const std::vector<u8>& image() const { return m_image; }
    // The image for a test to change (made first when there is none); the
    // slices read it, the host keeps the copy MakeImage gave it.
    std::vector<u8>& MutableImage() {
        if (m_image.empty()) MakeImage();
        return m_image;
    }
    static u8 ImageByte(u32 block, u32 page, u32 index);
    // One page of the image with its spare area.
    std::vector<u8> ImagePage(u32 block, u32 page) const;
    // A slice of the image: blocks [first, first + count).
    ImagePageInfo Slice(u32 first_block, u32 count);
    ImagePageInfo WholeSlice() { return Slice(0, m_geo.img_blocks); }

    // The program pass as the algorithm runs it over the slice: every
    // logical block below NumBlocksProgGet() selected in the host's program
    // list, translated, and every page's PageDataGet delivered to the active
    // DUTs (mode 0: data[0] to all, null skips; mode 1: per DUT, null
    // parks). A translated block of 0xFFFFFFFF gives that socket no page.
    std::array<Socket, MAX_SOCKET_NUM> Program(ImagePageInfo& slice);
    std::array<Socket, MAX_SOCKET_NUM> ProgramAll();
    // One page of the whole image as the scheme delivers it for
    // programming, per DUT (mode 0: data[0] for all); empty = no page.
    std::array<std::vector<u8>, MAX_SOCKET_NUM> DeliveredPages(u32 block, u32 page,
                                                               BadBlockMgr::DATA_MODE_E* mode = nullptr);

private:
    BadBlockMgr* InitializeBuilt();

    SimHost& m_host;
    SchemeGeometry m_geo;
    BadBlockMgr::BB_SCHEME_PARAMS m_params;
    BadBlockMgr* m_scheme = nullptr;
    std::vector<u8> m_bbinfo;
    std::vector<u8> m_image;
};
