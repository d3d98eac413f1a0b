#include "fuzz/SchemeReaderFuzz.h"

#include <string>

#include "fuzz/PowerUpFuzz.h"
#include "host_link/LM_Phapi.h"

namespace {

const u32 kBlockCounts[] = {16, 32, 64, 1024, 2048, 4096};
constexpr u32 kNumBlockCounts = sizeof kBlockCounts / sizeof kBlockCounts[0];

// The test parts of the three geometries.
const TestPart kParts[3] = {TestPart::X16, TestPart::Large8, TestPart::Small8};

SchemeGeometry Geometry(u8 g, u8 b, u32 maxBlocks) {
    u32 blocks = kBlockCounts[b % kNumBlockCounts];
    if (blocks > maxBlocks) blocks = maxBlocks;
    // The image covers the device, so the partitions at its top that hold
    // a scheme's tables are programmed too.
    const u32 img = blocks, badMax = blocks / 8 > 4 ? blocks / 8 : 4;
    switch (g % 3) {
        case 0: return SchemeGeometries::X16(blocks, img, badMax);
        case 1: return SchemeGeometries::Large8(blocks, img, badMax);
        default: return SchemeGeometries::Small8(blocks, img, badMax);
    }
}

// One scheme built for the input, with the facade and board under it.
struct Rig {
    FuzzBoard board;
    SchemeGeometry geo;
    SchemeFixture fx;
    Rig(const ReaderTarget& t, const SchemeGeometry& g, const std::vector<u32>& values, u16 duts)
        : geo(g), fx(board.host(), g) {
        ClearQmpPartitions(board.host());
        for (size_t i = 0; i < t.options.size(); ++i)
            board.host().SetOption(t.options[i], i < values.size() ? values[i] : 0xFFFFFFFFu);
        SetActiveDuts(board.host(), duts);
    }
};

void CheckPage(const SchemeGeometry& g, int block, int page, const char* what) {
    if (block < 0 || (u32)block >= g.dev_blocks || page < 0 || (u32)page >= g.pages_per_block)
        FuzzFail(std::string(what) + " asks for block " + std::to_string(block) + " page " +
                 std::to_string(page) + " outside the device");
}

// The table style of detection: every page the scheme asks for, as each
// socket's bus words (an 8-bit part's byte in the low half, the high half
// reading 0xFF from the preset data pins).
void TableDetection(BadBlockMgr* s, const SchemeGeometry& g, u8 erased, FuzzInput& in) {
    const u32 units = g.page_size + g.spare_size;
    const bool x16 = g.data_width == 16;
    std::vector<u16> words[MAX_SOCKET_NUM];
    u16* bufs[MAX_SOCKET_NUM];
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
        words[k].assign(units, 0xFFFF);
        bufs[k] = words[k].data();
    }
    s->BB_InitialHandleBBMark();
    const int pages = s->BB_TableGetNumPages();
    for (u64 i = 0; i < (u64)g.pages_per_block * g.dev_blocks && (int)i < pages; ++i) {
        int block = 0, page = 0;
        s->BB_TableQueryPage((int)i, block, page);
        CheckPage(g, block, page, "the table reader");
        for (u32 w = 0; w < units; ++w) {
            const u16 v = x16 ? in.U16() : (u16)(0xFF00 | in.U8());
            for (int k = 0; k < MAX_SOCKET_NUM; ++k) words[k][w] = (erased >> k) & 1 ? 0xFFFF : v;
        }
        if (s->BB_TableAnalyzeResult((int)i, bufs) == 0) break;
    }
}

// The page-check style: the pages the scheme names for each block, compared
// with what it expects; the result of each word (bit k: DUT k + 1 differs)
// comes from the input.
void PageCheckDetection(BadBlockMgr* s, const SchemeGeometry& g, FuzzInput& in) {
    const u32 units = g.page_size + g.spare_size;
    std::vector<u16> exp(units), mask(units), res(units);
    s->BB_InitialHandleBBMark();
    bool stop = false;
    for (u32 b = 0; b < g.dev_blocks && !stop; ++b) {
        const int np = s->BB_MarkGetNumPages((int)b);
        for (int j = 0; j < np && !stop; ++j) {
            int page = 0;
            for (u32 w = 0; w < units; ++w) exp[w] = mask[w] = res[w] = 0;
            s->BB_MarkQueryPage(j, (int)b, page, exp.data(), mask.data());
            CheckPage(g, (int)b, page, "the page check");
            for (u32 w = 0; w < units; ++w) res[w] = (u16)(in.U8(0) & 0x0F);
            const int r = s->BB_MarkAnalyzePageResult(j, (int)b, res.data());
            if (((r >> 8) & 0x0F) & ActiveDUTMaskGet()) stop = true;
        }
    }
}

// The reader's detection over one input; `info` receives the bad-block
// table it hands over (empty when it found none or the scheme refused).
void ReadBack(const ReaderTarget& t, const uint8_t* data, size_t size, std::vector<u8>& info) {
    info.clear();
    FuzzInput in(data, size);
    const u8 g = in.U8(), b = in.U8(), duts = in.U8();
    std::vector<u32> values;
    for (size_t i = 0; i < t.options.size(); ++i) values.push_back(in.U32());
    const SchemeGeometry geo = Geometry(g, b, t.maxBlocks);
    Rig rig(t, geo, values, (u16)(~duts >> 4) & 0x0F);
    try {
        BadBlockMgr* s = rig.fx.Build(t.scheme);
        if (t.detection == Detection::Table)
            TableDetection(s, geo, duts & 0x0F, in);
        else
            PageCheckDetection(s, geo, in);
        std::vector<u8> got(geo.dev_blocks, 0);
        if (!s->BB_GetBadBlockInfo(got.data())) return;
        for (u32 blk = 0; blk < geo.dev_blocks; ++blk)
            if (got[blk] & 0xF0)
                FuzzFail("bad-block entry of block " + std::to_string(blk) + " names a DUT beyond 4");
        info = got;
    } catch (const HostError&) {
        // The scheme refused the options or the device: the host's error
        // report, as a job would end.
    }
}

}  // namespace

int RunReader(const ReaderTarget& t, const uint8_t* data, size_t size) {
    std::vector<u8> info;
    ReadBack(t, data, size, info);
    return 0;
}

void ReaderSeeds(const ReaderTarget& t, std::vector<Bytes>& seeds) {
    for (const ReaderSeed& sd : t.seeds) {
        const SchemeGeometry geo = Geometry(sd.geometry, sd.blocks, t.maxBlocks);
        const u32 units = geo.page_size + geo.spare_size;
        std::vector<u32> values = sd.values;
        values.resize(t.options.size(), 0xFFFFFFFFu);

        // The pages the reader asks for (table style), or each block's
        // pages with the words expected and their compare masks (page
        // check), as the scheme names them for this layout.
        struct Ask {
            u32 block, page;
            std::vector<u16> exp, mask;
        };
        std::vector<Ask> asks;
        try {
            Rig rig(t, geo, values, 0x0F);
            BadBlockMgr* s = rig.fx.Build(t.scheme);
            s->BB_InitialHandleBBMark();
            if (t.detection == Detection::Table) {
                for (int i = 0; i < s->BB_TableGetNumPages(); ++i) {
                    int block = 0, page = 0;
                    s->BB_TableQueryPage(i, block, page);
                    asks.push_back({(u32)block, (u32)page, {}, {}});
                }
            } else {
                for (u32 b = 0; b < geo.dev_blocks; ++b)
                    for (int j = 0; j < s->BB_MarkGetNumPages((int)b); ++j) {
                        Ask a{b, 0, std::vector<u16>(units, 0), std::vector<u16>(units, 0)};
                        int page = 0;
                        s->BB_MarkQueryPage(j, (int)b, page, a.exp.data(), a.mask.data());
                        a.page = (u32)page;
                        asks.push_back(std::move(a));
                    }
            }
        } catch (const HostError&) {
            FuzzFail("a seed layout of scheme " + std::to_string(t.scheme) + " is refused");
        }

        SeedWriter w;
        w.U8(sd.geometry);
        w.U8(sd.blocks);
        w.U8(0);
        for (u32 v : values) w.U32(v);
        Bytes stream;
        size_t used = 0;
        if (t.detection == Detection::Table) {
            // DUT 1's pages after a whole job with the seed's factory bad
            // blocks: the table pages as the scheme wrote them.
            JobChoice c;
            c.scheme = t.scheme;
            c.device = {kParts[sd.geometry % 3], geo.dev_blocks, geo.img_blocks};
            c.options = t.options;
            c.values = values;
            c.image = sd.image;
            FuzzJob job(c);
            job.PlaceMarks(sd.bad);
            job.Run(true);
            for (const Ask& a : asks) {
                const Bytes pg = job.dut(0).Page(a.block, a.page);
                stream.insert(stream.end(), pg.begin(), pg.end());
                if (!job.dut(0).PageErased(a.block, a.page)) used = stream.size();
            }
        } else {
            // Devices whose bad blocks carry the mark the scheme checks: the
            // factory bad blocks of DUT 1 to 4 differ at every word the
            // scheme compares.
            const u16 width = geo.data_width == 16 ? 0xFFFF : 0xFF;
            for (const Ask& a : asks) {
                u8 bad = 0;
                for (int d = 0; d < MAX_SOCKET_NUM; ++d)
                    for (u32 x : sd.bad[d])
                        if (x == a.block) bad |= (u8)(1u << d);
                for (u32 k = 0; k < units; ++k) stream.push_back((~a.mask[k] & width) ? bad : 0);
                if (bad) used = stream.size();
            }
        }
        stream.resize(used);  // erased pages and matching words at the end read so anyway
        w.Put(stream);

        // The reader finds the seed's bad blocks in it: DUT 1's table on
        // every socket, or each DUT's marked blocks.
        std::vector<u8> want(geo.dev_blocks, 0), info;
        for (int d = 0; d < MAX_SOCKET_NUM; ++d)
            for (u32 x : sd.bad[t.detection == Detection::Table ? 0 : d])
                if (x < geo.dev_blocks) want[x] |= (u8)(t.detection == Detection::Table ? 0x0F : 1u << d);
        ReadBack(t, w.bytes.data(), w.bytes.size(), info);
        if (info != want)
            FuzzFail("scheme " + std::to_string(t.scheme) + " does not read its seed " +
                     std::to_string(seeds.size()) + " back");
        seeds.push_back(w.bytes);
    }
}
