/*
 * Puts a test part on a simulated programmer, builds a patterned image for it and runs one erase,
 * program and verify job through the algorithm. Boot has to come first: it fills the device
 * record, the board and the two algorithm pointers that the job steps use. RunJob leaves its
 * answers in the fixture, where ExpectJobPassed reads them along with the host's recorded
 * failures.
 */
#include "tests/support/StdNandFixture.h"

#include <algorithm>
#include <cstring>

#include "platform/cpu.h"
#include "platform/loader.h"
#include "platform/ose.h"

void StdNandTest::Boot(const TestDevice& d, u32 scheme, bool use8BitMarks, SimFpgaVariant variant) {
    Bus::Reset();
    LmLoadStateRestore();
    RamlogClear();
    // Create passes pointers to the record's own tables, so it is called on this copy, which lasts
    // as long as the test.
    dev = d;
    SimBoardConfig cfg;
    cfg.variant = variant;
    cfg.revision = variant == SimFpgaVariant::Accelerated ? 5 : variant == SimFpgaVariant::Streaming ? 2 : 0;
    cfg.geometry = dev.geometry;
    board = std::make_unique<SimBoard>(cfg);
    board->host.SetBlockCount(dev.params.DevBlocks);
    board->host.SetOption("Bad block handling type", scheme);
    board->host.SetJobType(1);
    alg = dev.Create(use8BitMarks);
    ASSERT_NE(alg, nullptr);
    host_part = static_cast<BrennAlgorithm*>(static_cast<FlashAlg*>(alg));
    // What the handshake does with the host's object.
    host_part->ProgApiPtrSet(&board->host);
}

// The algorithm was handed the board's host, so it goes before the board. alg and host_part are
// one object, destroyed once through host_part.
void StdNandTest::TearDown() {
    if (host_part) BrennAlgorithm::AlgorithmDestruct(host_part);
    host_part = nullptr;
    alg = nullptr;
    board.reset();
    LmLoadStateRestore();
    Cpu::SetCore(nullptr);
    Bus::Reset();
}

std::vector<u8> StdNandTest::MakeImage(u32 blocks, u32 seed) const {
    const SimNandGeometry& g = dev.geometry;
    const u32 pb = g.PageBytes();
    const u32 mainBytes = g.mainUnits * g.UnitBytes();
    std::vector<u8> img((size_t)blocks * g.pagesPerBlock * pb, 0xFF);
    // The shift and xor steps would keep a state of 0 at 0 for good; the + 1 lets seed 0 start
    // from 1. The state runs on from page to page, and the same seed gives the same image.
    u32 x = 0x9E3779B9u * seed + 1;
    for (u32 b = 0; b < blocks; b++) {
        for (u32 p = 0; p < g.pagesPerBlock; p++) {
            u8* page = &img[((size_t)b * g.pagesPerBlock + p) * pb];
            for (u32 i = 0; i < mainBytes; i++) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                page[i] = (u8)x;
            }
            // Tags in the spare area, away from the mark unit (0, 2 or 5).
            page[mainBytes + 8] = (u8)b;
            page[mainBytes + 9] = (u8)p;
        }
    }
    return img;
}

ImagePageInfo StdNandTest::Slice(std::vector<u8>& image, u32 firstBlock, u32 blocks) const {
    ImagePageInfo i;
    std::memset(&i, 0, sizeof i);
    size_t off = (size_t)firstBlock * BlockBytes();
    i.beg_data_p = image.data() + off;
    // The end pointer is the last byte itself, not one past it, so a slice needs at least one
    // block.
    i.end_data_p = image.data() + off + (size_t)blocks * BlockBytes() - 1;
    i.beg_addr = (u32)off;
    i.start_blk = firstBlock;
    i.num_blks = blocks;
    i.kind = IMAGE_PAGE_KIND_BUFFER;
    i.stream_addr = ~(u64)0;
    return i;
}

void StdNandTest::RunJob(std::vector<u8>& image, bool powerDown) {
    host().SetImage(image);
    Initialize();
    PowerUp();
    eraseResult = Erase();
    ImagePageInfo info = Slice(image, 0, (u32)(image.size() / BlockBytes()));
    host().SetCurrentOp(3);
    programResult = Program(info);
    host().SetCurrentOp(10);
    verifyResult = Verify(info);
    if (powerDown) PowerDown();
}

// The answers start at -1, so this fails too when RunJob has not run.
void StdNandTest::ExpectJobPassed() {
    EXPECT_EQ(eraseResult, 0);
    EXPECT_EQ(programResult, 0);
    EXPECT_EQ(verifyResult, 0);
    for (const auto& f : host().failures) ADD_FAILURE() << "failure op " << f.op << " mask " << (int)f.dutMask;
    for (const auto& e : host().errors) ADD_FAILURE() << "error " << e.errClass << " " << e.msg;
}

std::vector<u8> StdNandTest::ImagePage(const std::vector<u8>& image, u32 block, u32 page) const {
    size_t off = ((size_t)block * dev.geometry.pagesPerBlock + page) * PageBytes();
    return std::vector<u8>(image.begin() + off, image.begin() + off + PageBytes());
}
