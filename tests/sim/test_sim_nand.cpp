// The simulated NAND device: command set, storage, faults, time, dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "platform/bus.h"
#include "sim/SimNand.h"

namespace {

// Member order matters: clock is built before nand, whose constructor takes its address, and is
// destroyed after it.
struct Dev {
    SimNandClock clock;
    SimNand nand;
    explicit Dev(const SimNandGeometry& g) : nand(&clock, g) { clock.Reset(); }

    // Waits like a processor status poll: the clock moves to the ready time.
    void Wait() {
        // An all-ones ready time means there is nothing to wait for, so the clock stays where it
        // is. The stuck-busy test relies on this to get back from Program.
        u64 t = nand.ReadyAtPs();
        if (t != ~0ull) clock.AdvanceToPs(t);
    }
    // Sends the address low byte first, column before row. With 64 pages per block, block 2 page 5
    // is row 133, so the row cycles are 0x85, then zeros. An erase addresses a block only and
    // passes rowOnly to leave the column cycles out.
    void Addr(u32 col, u32 row, bool rowOnly = false) {
        const SimNandGeometry& g = nand.Geometry();
        if (!rowOnly)
            for (u32 i = 0; i < g.columnCycles; ++i) nand.Address((u8)(col >> (8 * i)));
        for (u32 i = 0; i < g.rowCycles; ++i) nand.Address((u8)(row >> (8 * i)));
    }
    u32 Row(u32 block, u32 page) const { return block * nand.Geometry().pagesPerBlock + page; }
    // Takes bus units, not bytes, and may send fewer than a page holds; the cells that got no data
    // keep their value. The outcome is not checked here, so a test that cares calls Status()
    // afterwards.
    void Program(u32 block, u32 page, const std::vector<u16>& units, u32 col = 0) {
        nand.Command(0x80);
        Addr(col, Row(block, page));
        for (u16 u : units) nand.WriteData(u);
        nand.Command(0x10);
        Wait();
    }
    // A small-page part starts the read after the last address cycle, while a large-page part
    // needs the 0x30 confirm. The count n is not limited to the page, which lets a test run past
    // its end on purpose.
    std::vector<u16> Read(u32 block, u32 page, u32 n, u32 col = 0) {
        const bool small = nand.Geometry().SmallPage();
        nand.Command(0x00);
        Addr(col, Row(block, page));
        if (!small) nand.Command(0x30);
        Wait();
        std::vector<u16> out;
        for (u32 i = 0; i < n; ++i) out.push_back(nand.ReadData());
        return out;
    }
    // Does not wait, so it also works while the device is busy. The device is left giving status,
    // so page data needs a new read command first.
    u8 Status() {
        nand.Command(0x70);
        return (u8)nand.ReadData();
    }
    void Erase(u32 block) {
        nand.Command(0x60);
        Addr(0, Row(block, 0), true);
        nand.Command(0xD0);
        Wait();
    }
};

struct GeoCase {
    const char* name;
    SimNandGeometry g;
};

class SimNandGeo : public ::testing::TestWithParam<GeoCase> {};

TEST_P(SimNandGeo, ProgramReadEraseRoundTrip) {
    Dev d(GetParam().g);
    const SimNandGeometry& g = d.nand.Geometry();
    const u16 unitMask = g.busWidth == 16 ? 0xFFFF : 0xFF;
    std::vector<u16> data;
    // The mask cuts the pattern to what one bus unit can carry, otherwise the comparison would
    // fail on 8-bit parts: unit 1 is 0x3B8 on x16 and 0xB8 on x8.
    for (u32 i = 0; i < g.PageUnits(); ++i) data.push_back((u16)((i * 0x3B1 + 7) & unitMask));
    d.Program(3, 5, data);
    EXPECT_EQ(d.Status(), 0xE0);  // ready, not protected, passed
    EXPECT_EQ(d.Read(3, 5, g.PageUnits()), data);
    // The neighbours stay erased.
    EXPECT_TRUE(d.nand.PageErased(3, 4));
    EXPECT_EQ(d.Read(3, 6, 2), (std::vector<u16>{unitMask, unitMask}));
    // Programming only clears bits.
    std::vector<u16> zeros(4, 0);
    // Only units 0 to 3 are sent, so unit 4 is the first that must still hold the earlier data.
    d.Program(3, 5, zeros);
    EXPECT_EQ(d.nand.Unit(3, 5, 0), 0);
    EXPECT_EQ(d.nand.Unit(3, 5, 4), data[4]);
    d.Erase(3);
    EXPECT_TRUE(d.nand.PageErased(3, 5));
    // An erased page takes no storage at all; it is not kept as a page of 0xFF bytes.
    EXPECT_EQ(d.nand.StoredPages(), 0u);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(d.nand.faults.empty()) << d.nand.faults.front();
}

// The ID a part answers follows from its geometry: page size, spare bytes
// per 512, block size and bus width in the fourth byte of a large-page part.
TEST(SimNandId, IdBytesDescribeTheGeometry) {
    struct Case {
        const char* name;
        SimNandGeometry g;
        std::vector<u8> id;
    };
    SimNandGeometry bigBlocks = SimNandGeometry::Large8(16);
    // 128 pages of 4096 main bytes make a 512 KiB block, and 128 spare bytes per page still give
    // 16 per 512. Only the fourth byte moves, from 0x15 to 0x36: the page size in bits 0-1 goes
    // from 1 to 2, the block size in bits 4-5 from 1 to 3.
    bigBlocks.pagesPerBlock = 128;
    bigBlocks.mainUnits = 4096;
    bigBlocks.spareUnits = 128;
    for (const Case& c : {Case{"x16", SimNandGeometry::X16(16), {0xAD, 0xBC, 0x90, 0x55, 0x56}},
                          Case{"large8", SimNandGeometry::Large8(16), {0xEC, 0xF1, 0x90, 0x15, 0x56}},
                          Case{"4k pages, 512k blocks", bigBlocks, {0xEC, 0xF1, 0x90, 0x36, 0x56}},
                          Case{"small8", SimNandGeometry::Small8(16), {0xEC, 0x76}}})
        EXPECT_EQ(c.g.Id(), c.id) << c.name;
}

TEST_P(SimNandGeo, ReadIdGivesExtraIdBytes) {
    Dev d(GetParam().g);
    d.nand.Command(0x90);
    d.nand.Address(0);
    std::vector<u8> got;
    for (size_t i = 0; i < d.nand.IdBytes().size(); ++i) got.push_back((u8)d.nand.ReadData());
    EXPECT_EQ(got, d.nand.Geometry().Id());
    // SetId replaces the answer derived from the geometry. The new 0x90 command starts again at
    // the first ID byte.
    d.nand.SetId({0x98, 0xDC});
    d.nand.Command(0x90);
    d.nand.Address(0);
    EXPECT_EQ(d.nand.ReadData(), 0x98);
}

// A read cycle with no read command before it: the part drives nothing,
// the read gives what the bus holds, and the device notes it without a
// fault.
TEST_P(SimNandGeo, DataReadWithoutReadCommandGivesTheBusHold) {
    Dev d(GetParam().g);
    d.nand.Command(0xFF);
    d.Wait();
    const bool wide = d.nand.Geometry().busWidth == 16;
    // The held value is cut to the bus width, so an 8-bit part returns only the low byte, 0x5A.
    EXPECT_EQ(d.nand.ReadData(0xA55A), wide ? 0xA55A : 0x5A);
    EXPECT_EQ(d.nand.trace, std::vector<std::string>{"data read without a read command"});
    EXPECT_TRUE(d.nand.faults.empty()) << d.nand.faults.front();
}

// The case name becomes part of the test name, so it must be unique and use only characters that
// googletest accepts there.
INSTANTIATE_TEST_SUITE_P(Geometries, SimNandGeo,
                         ::testing::Values(GeoCase{"x16", SimNandGeometry::X16(16)},
                                           GeoCase{"large8", SimNandGeometry::Large8(16)},
                                           GeoCase{"small8", SimNandGeometry::Small8(16)}),
                         [](const ::testing::TestParamInfo<GeoCase>& i) { return std::string(i.param.name); });

// After command 0x50 the column counts from the start of the spare area, so column 5 is the marked
// byte and the next one is still erased. The Read helper cannot be used, as it sends 0x00.
TEST(SimNand, SmallPageSpareCommandReadsTheSpareArea) {
    Dev d(SimNandGeometry::Small8(16));
    d.nand.PlaceBadBlockMark(2, 5, 0x00);
    d.nand.Command(0x50);
    d.Addr(5, d.Row(2, 0));
    d.Wait();
    EXPECT_EQ(d.nand.ReadData(), 0x00);
    EXPECT_EQ(d.nand.ReadData(), 0xFF);
}

TEST(SimNand, FailedProgramLatchesStatusUntilNextOperation) {
    Dev d(SimNandGeometry::X16(16));
    d.nand.FailProgramPage(1, 2);
    d.Program(1, 2, {0x1234});
    EXPECT_EQ(d.Status() & 0x41, 0x41);  // ready and failed
    EXPECT_EQ(d.Status() & 0x01, 0x01);  // reading status does not clear it
    EXPECT_TRUE(d.nand.PageErased(1, 2));
    // A read keeps it, the next program replaces it.
    d.Read(0, 0, 1);
    EXPECT_EQ(d.Status() & 0x01, 0x01);
    d.Program(1, 3, {0x1234});
    EXPECT_EQ(d.Status() & 0x01, 0x00);
    // The injected failure stays with the page: programming page 2 fails again, which gives the
    // reset below a set fail bit to clear.
    d.Program(1, 2, {0x1});
    EXPECT_EQ(d.Status() & 0x01, 0x01);
    d.nand.Command(0xFF);
    d.Wait();
    EXPECT_EQ(d.Status(), 0xE0);
}

TEST(SimNand, EraseFailureAndGrownBadBlock) {
    Dev d(SimNandGeometry::X16(16));
    // Programmed while the block is still good, so that the failed erase has data to leave behind
    // and programFails counts only the later attempt.
    d.Program(4, 0, {0});
    d.nand.GrowBadBlock(4);
    d.Erase(4);
    EXPECT_EQ(d.Status() & 0x01, 0x01);
    EXPECT_FALSE(d.nand.PageErased(4, 0));
    d.Program(4, 1, {0});
    EXPECT_EQ(d.Status() & 0x01, 0x01);
    EXPECT_EQ(d.nand.counters.programFails, 1u);
    EXPECT_EQ(d.nand.counters.eraseFails, 1u);
}

TEST(SimNand, FactoryMarksAndReadBitErrors) {
    Dev d(SimNandGeometry::X16(16));
    // With the default arguments the mark goes into the first spare unit, 1024, of pages 0 and 1,
    // and nowhere else.
    d.nand.PlaceBadBlockMark(7);
    EXPECT_EQ(d.nand.Unit(7, 0, 1024), 0x0000);
    EXPECT_EQ(d.nand.Unit(7, 1, 1024), 0x0000);
    EXPECT_EQ(d.nand.Unit(7, 2, 1024), 0xFFFF);
    EXPECT_EQ(d.nand.Unit(7, 0, 1025), 0xFFFF);
    // The mask flips bits in what is read: 0xFFFF ^ 0x0101 = 0xFEFE.
    d.nand.AddReadBitError(0, 0, 3, 0x0101);
    EXPECT_EQ(d.Read(0, 0, 4), (std::vector<u16>{0xFFFF, 0xFFFF, 0xFFFF, 0xFEFE}));
    EXPECT_EQ(d.nand.Unit(0, 0, 3), 0xFFFF);  // the stored data is intact
}

// A test writes a page directly: a short page leaves the rest erased, an
// empty one erases it.
TEST(SimNand, SetPageFillsTheRestErased) {
    Dev d(SimNandGeometry::X16(16));
    // SetPage takes bytes, high byte first within a 16-bit unit. The odd third byte fills the
    // upper half of unit 1 and the lower half stays erased, giving 0x56FF.
    d.nand.SetPage(2, 3, {0x12, 0x34, 0x56});
    EXPECT_EQ(d.nand.Unit(2, 3, 0), 0x1234);
    EXPECT_EQ(d.nand.Unit(2, 3, 1), 0x56FF);
    EXPECT_EQ(d.nand.Unit(2, 3, 2), 0xFFFF);
    d.nand.SetPage(2, 3, {});
    EXPECT_TRUE(d.nand.PageErased(2, 3));
    EXPECT_EQ(d.nand.StoredPages(), 0u);
}

TEST(SimNand, OutOfRangeAddressesAreFaultsNotWrapped) {
    Dev d(SimNandGeometry::X16(16));
    // Row 16 * 64 = 1024 is the first one past the end. If it wrapped it would land in block 0 and
    // StoredPages() would be 1.
    d.Program(16, 0, {0x1111});  // block 16 of a 16-block device
    EXPECT_EQ(d.nand.StoredPages(), 0u);
    ASSERT_FALSE(d.nand.faults.empty());
    EXPECT_NE(d.nand.faults[0].find("out of range"), std::string::npos);
    d.nand.faults.clear();
    // A page has 1024 + 32 = 1056 units, so only the last read is too many. The list was cleared
    // before, so the count of one belongs to this read alone.
    d.Read(0, 0, 1056 + 1);
    ASSERT_EQ(d.nand.faults.size(), 1u);
    EXPECT_NE(d.nand.faults[0].find("past the page end"), std::string::npos);
}

TEST(SimNand, VirtualTimeChargesBusyPhases) {
    Dev d(SimNandGeometry::X16(16));
    const SimNandGeometry& g = d.nand.Geometry();
    u64 t0 = d.clock.NowPs();
    d.Program(0, 0, {1});
    // Geometry times are in nanoseconds and the clock runs in picoseconds. Dev drives the device
    // directly, not through the bus, so command, address and data cycles add nothing and the match
    // is exact.
    EXPECT_EQ(d.clock.NowPs() - t0, g.tPROG_ns * 1000);
    t0 = d.clock.NowPs();
    d.Read(0, 0, 1);
    EXPECT_EQ(d.clock.NowPs() - t0, g.tR_ns * 1000);
    t0 = d.clock.NowPs();
    d.Erase(0);
    EXPECT_EQ(d.clock.NowPs() - t0, g.tBERS_ns * 1000);
    // Every processor bus access costs one bus cycle.
    t0 = d.clock.NowPs();
    u8 ram[4] = {};
    Bus::Reset();
    Bus::MapRam(0x1000, 4, ram);
    // The clock restarts after the bus is set up, so the total below is the ten reads alone.
    d.clock.Reset();
    for (int i = 0; i < 10; ++i) (void)IoRead8(0x1000);
    EXPECT_EQ(d.clock.NowPs(), 10 * d.clock.BusCyclePs());
    // The bus mapping refers to the local array, so the bus is reset before ram goes out of scope.
    Bus::Reset();
}

TEST(SimNand, StuckBusyNeverGetsReady) {
    Dev d(SimNandGeometry::X16(16));
    d.nand.SetStuckBusy(true);
    d.Program(0, 0, {1});
    EXPECT_TRUE(d.nand.Busy());
    EXPECT_EQ(d.Status() & 0x40, 0);
    // Even a reset command does not free a stuck device. Once the flag is off, the clock still has
    // to reach the ready time before the ready bit shows.
    d.nand.Command(0xFF);
    EXPECT_EQ(d.Status() & 0x40, 0);
    d.nand.SetStuckBusy(false);
    d.Wait();
    EXPECT_EQ(d.Status() & 0x40, 0x40);
}

TEST(SimNand, OtpEntryReachesASeparateArea) {
    SimNandGeometry g = SimNandGeometry::X16(16);
    g.otpEntry = {0x29, 0x17, 0x04, 0x19};
    g.otpPages = 8;
    Dev d(g);
    // The entry sequence comes from the geometry and is sent as plain command cycles, in order.
    for (u8 c : g.otpEntry) d.nand.Command(c);
    EXPECT_TRUE(d.nand.InOtpMode());
    // In OTP mode the ordinary program and read sequences reach the OTP pages: row 2 is OTP page
    // 2, while page 2 of block 0 in the main array stays erased.
    d.Program(0, 2, {0xABCD});
    EXPECT_EQ(GetBE16(d.nand.OtpPage(2).data()), 0xABCD);
    EXPECT_EQ(d.Read(0, 2, 1), std::vector<u16>{0xABCD});
    d.nand.Command(0xFF);  // reset leaves the OTP area
    d.Wait();
    EXPECT_FALSE(d.nand.InOtpMode());
    EXPECT_TRUE(d.nand.PageErased(0, 2));
}

TEST(SimNand, FullSizeDeviceStaysSparse) {
    Dev d(SimNandGeometry::X16(4096));
    for (u32 b : {0u, 1000u, 4095u}) d.Program(b, 63, {0x0F0F, 0x1234});
    EXPECT_EQ(d.nand.StoredPages(), 3u);
    // The full array would be 4096 * 64 * 2112 bytes, or 528 MiB. Three pages need 6336 bytes, so
    // the limit leaves some room for bookkeeping.
    EXPECT_LT(d.nand.StorageBytes(), 16u * 1024);
    EXPECT_EQ(d.nand.Unit(4095, 63, 1), 0x1234);
}

TEST(SimNand, SocketsShareEqualPagesAndCopyOnDivergence) {
    const SimNandGeometry g = SimNandGeometry::X16(4);
    Dev a(g), b(g), c(g);
    // Every pair is linked explicitly. Equal pages are then recognised by comparing PageData
    // pointers, not only contents.
    a.nand.ShareStorageWith(b.nand);
    a.nand.ShareStorageWith(c.nand);
    b.nand.ShareStorageWith(c.nand);
    for (Dev* d : {&a, &b, &c}) d->Program(1, 2, {0x1234, 0x5678});
    c.Program(1, 3, {0x0F0F});
    b.Program(1, 3, {0x0F00});  // the same place, other bytes: a copy of its own
    ASSERT_NE(a.nand.PageData(1, 2), nullptr);
    EXPECT_EQ(b.nand.PageData(1, 2), a.nand.PageData(1, 2));
    EXPECT_EQ(c.nand.PageData(1, 2), a.nand.PageData(1, 2));
    EXPECT_NE(b.nand.PageData(1, 3), c.nand.PageData(1, 3));

    // A second program on one socket clears bits there only.
    b.Program(1, 2, {0x0034});
    // 0x1234 & 0x0034 = 0x0034, so the contents now differ and b must hold its own copy; writing
    // into the shared one would change a and c too.
    EXPECT_NE(b.nand.PageData(1, 2), a.nand.PageData(1, 2));
    EXPECT_EQ(b.nand.Unit(1, 2, 0), 0x0034);
    EXPECT_EQ(a.nand.Unit(1, 2, 0), 0x1234);
    EXPECT_EQ(c.nand.Unit(1, 2, 0), 0x1234);
    // An erase, a factory mark and a device that goes away leave the others' pages.
    a.Erase(1);
    c.nand.PlaceBadBlockMark(1, 0, 0x0000, {2});
    EXPECT_TRUE(a.nand.PageErased(1, 2));
    EXPECT_EQ(c.nand.Unit(1, 2, 0), 0x1234);
    EXPECT_EQ(c.nand.Unit(1, 2, 1024), 0x0000);
    EXPECT_EQ(b.nand.Unit(1, 2, 1), 0x5678);
    EXPECT_EQ(b.nand.Unit(1, 2, 1024), 0xFFFF);
    {
        // This device shares page 3 with c and is destroyed at the end of the scope. The page must
        // outlive it, and c must no longer refer to it when it programs next.
        Dev gone(g);
        gone.nand.ShareStorageWith(c.nand);
        gone.Program(1, 3, {0x0F0F});
        EXPECT_EQ(gone.nand.PageData(1, 3), c.nand.PageData(1, 3));
    }
    c.Program(1, 4, {0x1});  // looks at its remaining peers only
    EXPECT_EQ(c.nand.Unit(1, 3, 0), 0x0F0F);
}

// A run of data cycles is exactly that many single cycles: the same page,
// counters and faults; it is offered only where every cycle is plain data.
TEST(SimNand, DataRunsMatchSingleCycles) {
    for (const SimNandGeometry& g : {SimNandGeometry::X16(4), SimNandGeometry::Large8(4)}) {
        SCOPED_TRACE(g.busWidth);
        const u32 n = g.PageUnits();
        std::vector<u8> src(2 * n);
        for (size_t i = 0; i < src.size(); ++i) src[i] = (u8)(i * 7 + 3);
        const bool wide = g.busWidth == 16;
        Dev single(g), run(g);
        for (Dev* d : {&single, &run}) {
            d->nand.Command(0x80);
            d->Addr(0, d->Row(2, 5));
        }
        EXPECT_FALSE(run.nand.TakesDataRun(1, run.clock.NowPs()));  // the address phase is not over
        // The first unit goes in as a single cycle on both devices, as a run is refused until the
        // address phase has ended. That leaves n - 1 units of room, so a run of n is refused and n
        // - 1 is accepted.
        for (Dev* d : {&single, &run}) d->nand.WriteData(wide ? GetBE16(src.data()) : src[0]);
        for (u32 i = 1; i < n; ++i) single.nand.WriteData(wide ? GetBE16(&src[2 * i]) : src[i]);
        EXPECT_FALSE(run.nand.TakesDataRun(n, run.clock.NowPs()));  // one past the page end
        ASSERT_TRUE(run.nand.TakesDataRun(n - 1, run.clock.NowPs()));
        run.nand.WriteDataRun(wide ? &src[2] : &src[1], n - 1, wide);
        for (Dev* d : {&single, &run}) {
            d->nand.Command(0x10);
            EXPECT_FALSE(d->nand.TakesDataRun(1, d->clock.NowPs()));  // busy, then in status
            d->Wait();
        }
        EXPECT_EQ(run.nand.Page(2, 5), single.nand.Page(2, 5));
        EXPECT_EQ(run.nand.counters.dataIn, single.nand.counters.dataIn);

        // Reads: the page register as read, with the device's bit errors.
        run.nand.AddReadBitError(2, 5, 7, 0x11);
        run.nand.Command(0x00);
        run.Addr(0, run.Row(2, 5));
        if (!g.SmallPage()) run.nand.Command(0x30);
        EXPECT_EQ(run.nand.PeekDataRun(1, run.clock.NowPs()), nullptr);  // busy for tR
        run.Wait();
        EXPECT_EQ(run.nand.PeekDataRun(n + 1, run.clock.NowPs()), nullptr);
        const u8* r = run.nand.PeekDataRun(n, run.clock.NowPs());
        ASSERT_NE(r, nullptr);
        const u32 ub = g.UnitBytes();
        std::vector<u8> want = single.nand.Page(2, 5);
        // Units are stored high byte first, so the low mask byte hits the last byte of unit 7:
        // index 15 on x16, index 7 on x8.
        want[7 * ub + ub - 1] ^= 0x11;
        EXPECT_EQ(std::vector<u8>(r, r + n * ub), want);
        // Peeking neither moves the read position nor counts. Skipping six units does both, so the
        // next read gives unit 6, at byte 12 on x16, and dataOut becomes 6 + 1 = 7.
        run.nand.SkipDataRun(6);
        EXPECT_EQ(run.nand.ReadData(), wide ? GetBE16(&want[12]) : want[6]);
        EXPECT_EQ(run.nand.counters.dataOut, 7u);
        EXPECT_TRUE(run.nand.faults.empty());
    }
}

TEST(SimNand, DumpIsEveryPageMainThenSpareHighByteFirst) {
    Dev d(SimNandGeometry::X16(2));
    d.Program(1, 0, {0x1234, 0xABCD});
    d.nand.PlaceBadBlockMark(0, 1, 0x5A00, {63});
    std::string path = ::testing::TempDir() + "simnand_dump.bin";
    ASSERT_TRUE(d.nand.DumpToFile(path));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // One byte more than the expected size, so a dump that is too long shows up in n.
    std::vector<u8> all(2 * 64 * 2112 + 1);
    size_t n = std::fread(all.data(), 1, all.size(), f);
    std::fclose(f);
    std::remove(path.c_str());
    ASSERT_EQ(n, 2u * 64 * 2112);
    const size_t page = 2112;
    // Block 1 page 0 is the 65th page of the file, after 64 pages of 2048 main and 64 spare bytes.
    // Pages that were never written are in the dump too, as 0xFF.
    EXPECT_EQ(all[64 * page + 0], 0x12);
    EXPECT_EQ(all[64 * page + 1], 0x34);
    EXPECT_EQ(all[64 * page + 2], 0xAB);
    EXPECT_EQ(all[64 * page + 4], 0xFF);
    EXPECT_EQ(all[63 * page + 2048 + 2], 0x5A);  // spare unit 1 of block 0 page 63
    EXPECT_EQ(all[63 * page + 2048 + 3], 0x00);
    EXPECT_EQ(all[0], 0xFF);
}

}  // namespace
