#include "fuzz/PowerUpFuzz.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "ImagePageInfo.h"
#include "bbm/BadBlockMgr.h"
#include "stdnand/StdNand.h"

namespace {

// The image's main areas hold 0x5A, its spare areas are erased, so a page
// of the image is told from a page the scheme built.
constexpr u8 kImageByte = 0x5A;
// Pages of a scheme's own writing that one seed carries at most.
constexpr size_t kMaxOwnPages = 32;
// Factory bad blocks of the seeds, per DUT (blocks past a small device's
// end are left out).
const BadLists kBad = {{{3}, {5, 9}, {}, {0, 14}}};

TestDevice Part(const PowerUpDevice& d) {
    switch (d.part) {
        case TestPart::Small8: return TestDevices::Small8(d.blocks);
        case TestPart::X16: return TestDevices::X16(d.blocks);
        case TestPart::Large8: return TestDevices::Large8(d.blocks);
        default: return TestDevices::X16Small(d.blocks);
    }
}

// The part with room above the image for a scheme's reserve or tables.
TestDevice Device(const PowerUpDevice& d) {
    TestDevice dev = Part(d);
    dev.params.ImageBlocks = d.imageBlocks ? d.imageBlocks : d.blocks * 3 / 4;
    return dev;
}

SimFpgaVariant Variant(u8 i, u8* revision) {
    switch (i % 3) {
        case 0: *revision = 0; return SimFpgaVariant::Standard;
        case 1: *revision = 5; return SimFpgaVariant::Accelerated;
        default: *revision = 2; return SimFpgaVariant::Streaming;
    }
}

SimBoardConfig Config(const JobChoice& c, const TestDevice& dev) {
    SimBoardConfig cfg;
    cfg.variant = Variant(c.controller, &cfg.revision);
    cfg.geometry = dev.geometry;
    cfg.presentDuts = (u8)(~c.absent & 0x0F);
    return cfg;
}

// The choice as the first bytes of an input.
void WriteChoice(SeedWriter& w, const JobChoice& c, u8 schemeIndex, u8 deviceIndex) {
    w.U8(schemeIndex);
    w.U8(deviceIndex);
    w.U8(c.controller);
    w.U8(c.detection);
    w.U8(c.absent);
    for (u32 v : c.values) w.U32(v);
}

std::vector<u32> SchemeIds(const PowerUpTarget& t) {
    if (!t.schemes.empty()) return t.schemes;
    BadBlockMgr::GetAllBBSchemes();
    std::vector<u32> ids;
    for (int i = 0; i < BadBlockMgr::NumBBSchemes(); ++i) {
        int id = 0;
        const char* name = nullptr;
        const char* file = nullptr;
        if (BadBlockMgr::BBSchemeAt(i, &id, &name, &file)) ids.push_back((u32)id);
    }
    return ids;
}

// A record of the input: bytes of one page on the DUTs of a mask.
void Record(SeedWriter& w, u8 duts, u32 block, u32 page, const Bytes& bytes) {
    w.U8(duts);
    w.U16((u16)block);
    w.U8((u8)page);
    w.U16((u16)bytes.size());
    w.Put(bytes);
}

// The stored pages of the four devices: (DUT, block, page) -> bytes.
typedef std::map<std::tuple<int, u32, u32>, Bytes> Contents;

Contents Snapshot(FuzzJob& job) {
    Contents c;
    const SimNandGeometry& g = job.geometry();
    for (int k = 0; k < MAX_SOCKET_NUM; ++k)
        for (u32 b = 0; b < g.blocks; ++b)
            for (u32 p = 0; p < g.pagesPerBlock; ++p)
                if (!job.dut(k).PageErased(b, p)) c[{k, b, p}] = job.dut(k).Page(b, p);
    return c;
}

// The pages of `now` that are not pages of the image and not as `before`
// held them, one record per page and set of DUTs holding the same bytes; a
// page that repeats the page before it in its block on that DUT (a table
// written to every page of its block) is left out, as are the pages past
// kMaxOwnPages.
void RecordChanges(SeedWriter& w, const FuzzJob& job, const Contents& now, const Contents& before = {}) {
    const SimNandGeometry& g = job.geometry();
    const u32 mainBytes = g.mainUnits * g.UnitBytes();
    const auto image = [&](const Bytes& page) {
        return std::all_of(page.begin(), page.begin() + mainBytes, [](u8 x) { return x == kImageByte; }) &&
               std::all_of(page.begin() + mainBytes, page.end(), [](u8 x) { return x == 0xFF; });
    };
    const auto at = [](const Contents& c, int k, u32 b, u32 p) -> const Bytes* {
        const auto it = c.find({k, b, p});
        return it == c.end() ? nullptr : &it->second;
    };
    size_t written = 0;
    for (u32 b = 0; b < g.blocks; ++b)
        for (u32 p = 0; p < g.pagesPerBlock; ++p) {
            u8 done = 0;
            for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
                const Bytes* page = at(now, k, b, p);
                if ((done >> k) & 1 || !page || image(*page)) continue;
                const Bytes* old = at(before, k, b, p);
                const Bytes* prev = p ? at(now, k, b, p - 1) : nullptr;
                if ((old && *old == *page) || (prev && *prev == *page)) continue;
                u8 same = 0;
                for (int j = k; j < MAX_SOCKET_NUM; ++j) {
                    const Bytes* other = at(now, j, b, p);
                    if (other && *other == *page) same |= (u8)(1u << j);
                }
                done |= same;
                // Trailing erased bytes read so anyway.
                size_t used = page->size();
                while (used > 0 && (*page)[used - 1] == 0xFF) --used;
                Record(w, same, b, p, Bytes(page->begin(), page->begin() + used));
                if (++written == kMaxOwnPages) return;
            }
        }
}

}  // namespace

FuzzJob::FuzzJob(const JobChoice& c)
    : m_dev(Device(c.device)), m_board(Config(c, m_dev), false), m_patches(c.image) {
    SimBoardHost& h = host();
    h.SetBlockCount(m_dev.params.DevBlocks);
    h.SetOption("Bad block handling type", c.scheme);
    h.SetOption("bad block detection", c.detection);
    ClearQmpPartitions(h);
    for (size_t i = 0; i < c.options.size() && i < c.values.size(); ++i)
        if (c.values[i] != 0xFFFFFFFFu) h.SetOption(c.options[i], c.values[i]);
    h.SetJobType(1);
}

FuzzJob::~FuzzJob() {
    if (m_part) BrennAlgorithm::AlgorithmDestruct(m_part);
}

void FuzzJob::PlaceMarks(const BadLists& bad) {
    for (int k = 0; k < MAX_SOCKET_NUM; ++k)
        for (u32 b : bad[k])
            if (b < m_dev.geometry.blocks) dut(k).PlaceBadBlockMark(b, m_dev.markUnit);
}

void FuzzJob::Run(bool program) {
    SetImage(program ? m_dev.geometry.blocks : m_dev.params.ImageBlocks, m_patches);
    StdNand* alg = m_dev.Create();
    if (!alg) FuzzFail("the algorithm was not built");
    m_part = static_cast<BrennAlgorithm*>(static_cast<FlashAlg*>(alg));
    m_part->ProgApiPtrSet(&host());
    try {
        m_part->Initialize();
        m_part->PowerUp();
        if (!program) return;
        static_cast<FlashAlg*>(alg)->Erase();
        ImagePageInfo info;
        std::memset(&info, 0, sizeof info);
        info.beg_data_p = m_image.data();
        info.end_data_p = m_image.data() + m_image.size() - 1;
        info.num_blks = m_dev.geometry.blocks;
        info.kind = IMAGE_PAGE_KIND_BUFFER;
        info.stream_addr = ~(u64)0;
        host().SetCurrentOp(3);
        static_cast<AlgImagePaging*>(alg)->Program(info);
    } catch (const HostError&) {
        // The job ends on the host's error report.
    }
}

void FuzzJob::SetImage(u32 blocks, const std::vector<ImagePatch>& patches) {
    const SimNandGeometry& g = m_dev.geometry;
    const size_t pages = (size_t)blocks * g.pagesPerBlock;
    m_image.assign(pages * g.PageBytes(), 0xFF);
    for (size_t p = 0; p < pages; ++p)
        std::memset(&m_image[p * g.PageBytes()], kImageByte, (size_t)g.mainUnits * g.UnitBytes());
    for (const ImagePatch& x : patches) {
        const size_t at = (size_t)x.block * g.pagesPerBlock * g.PageBytes();
        if (x.block < blocks && x.bytes.size() <= g.PageBytes())
            std::copy(x.bytes.begin(), x.bytes.end(), m_image.begin() + (long)at);
    }
    host().SetImage(m_image);
}

int RunPowerUp(const PowerUpTarget& t, const uint8_t* data, size_t size) {
    static const std::vector<u32> ids = SchemeIds(t);
    FuzzInput in(data, size);
    JobChoice c;
    c.options = t.options;
    c.scheme = ids.empty() ? 0 : ids[in.U8() % ids.size()];
    c.device = t.devices[in.U8() % t.devices.size()];
    c.controller = (u8)(in.U8() % t.controllers);
    c.detection = in.U8();
    c.absent = in.U8() & 0x0F;
    for (size_t i = 0; i < t.options.size(); ++i) c.values.push_back(in.U32());

    FuzzJob job(c);
    const SimNandGeometry& g = job.geometry();
    while (!in.Empty()) {
        const u8 duts = in.U8();
        const u32 block = in.U16() % g.blocks, page = in.U8() % g.pagesPerBlock;
        const u32 len = std::min<u32>(in.U16(), g.PageBytes());
        Bytes bytes;
        for (u32 i = 0; i < len && !in.Empty(); ++i) bytes.push_back(in.U8());
        for (int k = 0; k < MAX_SOCKET_NUM; ++k)
            if (duts & (1u << k)) job.dut(k).SetPage(block, page, bytes);
    }
    job.Run(false);
    return 0;
}

void PowerUpSeeds(const PowerUpTarget& t, std::vector<Bytes>& seeds) {
    const std::vector<u32> ids = SchemeIds(t);
    std::vector<std::vector<u32>> layouts = t.layouts;
    if (layouts.empty()) layouts.emplace_back(t.options.size(), 0xFFFFFFFFu);
    for (size_t s = 0; s < ids.size(); ++s)
        for (size_t d = 0; d < t.devices.size(); ++d)
            for (const std::vector<u32>& layout : layouts) {
                JobChoice c;
                c.options = t.options;
                c.scheme = ids[s];
                c.device = t.devices[d];
                c.detection = 1;  // the scheme's own detection, then the marks
                c.values = layout;
                SeedWriter head;
                WriteChoice(head, c, (u8)s, (u8)d);
                seeds.push_back(head.bytes);  // an erased device

                FuzzJob job(c);
                job.PlaceMarks(kBad);
                const Contents marks = Snapshot(job);
                SeedWriter marked = head;
                RecordChanges(marked, job, marks);
                seeds.push_back(marked.bytes);

                // The devices as the job left them: the marks, then what
                // the job wrote.
                job.Run(true);
                SeedWriter own = marked;
                const size_t before = own.bytes.size();
                RecordChanges(own, job, Snapshot(job), marks);
                if (own.bytes.size() != before) seeds.push_back(own.bytes);
            }
}
