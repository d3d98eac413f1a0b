// The controller model at register level, driven through the bus layer as
// the module drives it: data ports, compare ports, per-DUT registers, socket
// control, the state machine and the streaming page RAM.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/bus.h"
#include "platform/cpu.h"
#include "sim/SimBoard.h"
#include "sim/SimBoardMap.h"

using namespace SimMap;

namespace {

// The helpers set one of these in the control register, write the gang port and clear the register
// again. The same port write is thus a command, an address or a data cycle, depending on what is
// set.
constexpr u32 kAle = 0x10000000, kCle = 0x20000000;  // A28, A29 on this board

// SetUp builds no board, because the tests need different variants, revisions and geometries; each
// one calls Make itself.
class SimFpgaTest : public ::testing::Test {
protected:
    void SetUp() override { Bus::Reset(); }
    void TearDown() override {
        // The board goes first, while the bus and the processor core it works with are still in
        // place.
        board.reset();
        Cpu::SetCore(nullptr);
        Bus::Reset();
    }
    void Make(SimFpgaVariant v = SimFpgaVariant::Accelerated, u8 rev = 5,
              SimNandGeometry g = SimNandGeometry::X16(16)) {
        // The new board is constructed before the old one is destroyed. A caller that already has
        // a board should release it first, as the block tests do.
        board.reset(new SimBoard(SimBoardConfig{v, rev, g}));
    }
    static BusAddr A(u32 off) { return kFpgaBase + off; }
    void Cmd(u8 c) {
        IoWrite32(A(kNandCtrl), kCle);
        IoWrite16(A(kGangPort), c);
        IoWrite32(A(kNandCtrl), 0);
    }
    // One address cycle with a different byte per DUT (strobe 0xFFFF).
    void AddrPerDut(const u16 b[4]) {
        for (int k = 0; k < 4; ++k) IoWrite16(A(kDutWData + 2 * k), b[k]);
        IoWrite16(A(kWStrobe), 0xFFFF);
        IoWrite32(A(kNandCtrl), kAle);
        IoWrite16(A(kGangPort), 0);
        IoWrite32(A(kNandCtrl), 0);
        IoWrite16(A(kWStrobe), 0);
    }
    // The byte reaches the active DUTs alike, as long as no write strobe bit is set.
    void AddrAll(u8 b) {
        IoWrite32(A(kNandCtrl), kAle);
        IoWrite16(A(kGangPort), b);
        IoWrite32(A(kNandCtrl), 0);
    }
    // Two column cycles of zero, then the row in three bytes, low byte first. With 64 pages per
    // block, row 67 is page 3 of block 1.
    void PageAddr(u32 row) {
        AddrAll(0);
        AddrAll(0);
        AddrAll((u8)row);
        AddrAll((u8)(row >> 8));
        AddrAll((u8)(row >> 16));
    }
    std::unique_ptr<SimBoard> board;
};

// Mask 0x0B is binary 1011, so the third device is out. Of the remaining three, the strobed one
// takes its own register and the others take the value written to the port.
TEST_F(SimFpgaTest, GangWriteReachesOnlyActiveDutsAndStrobedUnitsPerDut) {
    Make();
    board->SetActiveDuts(0x0B);  // DUT 3 not active
    // 0x80 opens a page program and 0x10 starts it; the data cycles go in between.
    Cmd(0x80);
    PageAddr(2);
    const u16 own[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    for (int k = 0; k < 4; ++k) IoWrite16(A(kDutWData + 2 * k), own[k]);
    IoWrite16(A(kWStrobe), 0x0002);  // DUT 2 takes its own register
    IoWrite16(A(kGangPort), 0xA5A5);
    IoWrite16(A(kWStrobe), 0);
    Cmd(0x10);
    EXPECT_EQ(board->dut(0).Unit(0, 2, 0), 0xA5A5);
    EXPECT_EQ(board->dut(1).Unit(0, 2, 0), 0x2222);
    EXPECT_TRUE(board->dut(2).PageErased(0, 2));
    EXPECT_EQ(board->dut(3).Unit(0, 2, 0), 0xA5A5);
    // An inactive DUT sees no cycle at all, not even the commands.
    EXPECT_EQ(board->dut(2).counters.commands, 0u);
}

TEST_F(SimFpgaTest, DataPortReadIsReadCycleAndCompareUnderMask) {
    Make();
    // The second value differs in the low byte and the third in the high byte, so a full 16-bit
    // compare has to flag both.
    const u16 first[4] = {0x00AA, 0x00AB, 0x01AA, 0x00AA};
    for (int k = 0; k < 4; ++k) board->dut(k).SetPage(1, 0, {(u8)(first[k] >> 8), (u8)first[k], 0x12, 0x34});
    Cmd(0x00);
    // Row 64 is block 1, page 0, the page filled above.
    PageAddr(64);
    Cmd(0x30);
    IoWrite16(A(kComparePort), 0x00AA);
    IoWrite16(A(kCompareMaskPort), 0x0000);
    // One read clocks the devices once and returns a bit per DUT that differs from the expected
    // value: bits 1 and 2 give 0x6.
    EXPECT_EQ(IoRead16(A(kGangPort)), 0x6);  // DUT 2 and DUT 3 differ
    // The read-back registers keep what each DUT drove in that cycle.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(IoRead16(A(kDutRData + 2 * k)), first[k]);
    // Read-back registers and compare writes do not clock the devices.
    for (int i = 0; i < 5; ++i) (void)IoRead16(A(kDutRData));
    IoWrite16(A(kComparePort), 0x1234);
    IoWrite16(A(kCompareMaskPort), 0x0000);
    EXPECT_EQ(IoRead16(A(kComparePort)), 0x1234);
    // Every device returns 0x1234 here. Had any of the accesses in between clocked them, they
    // would already be past this unit.
    EXPECT_EQ(IoRead16(A(kGangPort)), 0x0);  // the second unit on every DUT
    // Mask bits set are not compared.
    IoWrite16(A(kComparePort), 0xFFFF);
    IoWrite16(A(kCompareMaskPort), 0x00FF);
    EXPECT_EQ(IoRead16(A(kGangPort)), 0x0);
}

TEST_F(SimFpgaTest, PerDutCompareModeUsesWriteDataRegisters) {
    Make();
    for (int k = 0; k < 4; ++k) board->dut(k).SetPage(0, 0, {0x00, (u8)(0x10 + k)});
    Cmd(0x00);
    PageAddr(0);
    Cmd(0x30);
    // The fourth DUT is told to expect 0x10 while its page holds 0x13, so bit 3 alone must come
    // back.
    for (int k = 0; k < 4; ++k) IoWrite16(A(kDutWData + 2 * k), (u16)(0x10 + (k == 3 ? 0 : k)));
    // Switches the compare from the shared port value to the write data register of each DUT.
    IoWrite16(A(kAddrMode), 0x8);
    EXPECT_EQ(IoRead16(A(kGangPort)), 0x8);
    IoWrite16(A(kAddrMode), 0);
}

TEST_F(SimFpgaTest, SingleSocketPortAndAbsentDevice) {
    Make();
    board->dut(2).SetPresent(false);
    for (int k = 0; k < 4; ++k) board->dut(k).SetPage(0, 0, {0x00, (u8)(0x40 + k)});
    Cmd(0x00);
    PageAddr(0);
    Cmd(0x30);
    // The top four bits hold the active DUTs and bits from 8 up the index of the one to read,
    // counted from zero: index 1 is DUT 2.
    IoWrite16(A(kSktCtrl), (u16)(0xF000 | (1 << 8)));  // read DUT 2
    EXPECT_EQ(IoRead16(A(kSinglePort)), 0x41);
    // A single-port read clocks just the selected device, so the others still stand at their first
    // unit.
    EXPECT_EQ(board->dut(0).counters.dataOut, 0u);
    // An absent device leaves the bus as last driven (the 0x30 command).
    IoWrite16(A(kComparePort), 0x0030);
    IoWrite16(A(kCompareMaskPort), 0);
    EXPECT_EQ(IoRead16(A(kGangPort)) & 0x4, 0x0);
    EXPECT_EQ(IoRead16(A(kDutRData + 4)), 0x0030);
    // A single-port command reaches only the read DUT.
    IoWrite16(A(kSktCtrl), (u16)(0xF000 | (3 << 8)));
    IoWrite32(A(kNandCtrl), kCle);
    IoWrite16(A(kSinglePort), 0xFF);
    IoWrite32(A(kNandCtrl), 0);
    EXPECT_EQ(board->dut(3).counters.resets, 1u);
    EXPECT_EQ(board->dut(0).counters.resets, 0u);
}

TEST_F(SimFpgaTest, HostParkingAndFailureEditActiveBits) {
    Make();
    board->host.SocketStateSet(SKT_STATE_PARKED, 4);  // socket 4 = DUT 1
    // Parking clears bit 0, so 0xF becomes 0xE; activating the socket sets it again.
    EXPECT_EQ(board->fpga.ActiveDutMask(), 0xE);
    board->host.SocketStateSet(SKT_STATE_ACTIVE, 4);
    EXPECT_EQ(board->fpga.ActiveDutMask(), 0xF);
    // The low bits of 0x24 are 0x4, a mask for DUT 3, and taking it out of 0xF leaves 0xB.
    board->host.DutFail(AlgorithmTypes::VERIFY, 0x24, 0, 0);  // high bits ignored
    EXPECT_EQ(board->fpga.ActiveDutMask(), 0xB);
    // Parking can be undone but a failure cannot: the failed DUT's bit stays clear.
    board->host.SocketStateSet(SKT_STATE_ACTIVE, 2);  // a failed socket stays out
    EXPECT_EQ(board->fpga.ActiveDutMask(), 0xB);
}

TEST_F(SimFpgaTest, WriteProtectPinReachesTheDevices) {
    Make();
    // Pin 12 held low protects the devices, so the program sequence below must change nothing.
    board->host.PinLevelSet(12, PIN_LOW, 0, 0);
    Cmd(0x80);
    PageAddr(0);
    IoWrite16(A(kGangPort), 0x0000);
    Cmd(0x10);
    Cmd(0x70);
    // The inverted mask 0xC1 leaves bits 7, 6 and 0 of the status to be compared. A protected
    // device has bit 7 clear, so all four DUTs differ and the read gives 0xF.
    IoWrite16(A(kComparePort), 0xC0);  // ready, not protected, passed
    IoWrite16(A(kCompareMaskPort), (u16)~0xC1);
    EXPECT_EQ(IoRead16(A(kGangPort)), 0xFu);
    EXPECT_TRUE(board->dut(0).PageErased(0, 0));
    board->host.PinLevelSet(12, PIN_HIGH, 0, 0);
    Cmd(0x80);
    PageAddr(0);
    IoWrite16(A(kGangPort), 0x0000);
    Cmd(0x10);
    Cmd(0x70);
    // The compare value and mask are still those set above; now the status matches on every DUT.
    EXPECT_EQ(IoRead16(A(kGangPort)), 0x0u);
    EXPECT_EQ(board->dut(3).Unit(0, 0, 0), 0u);
}

TEST_F(SimFpgaTest, RegisterWidthsAreBigEndian) {
    Make();
    IoWrite32(A(kOscFreq), 0x12345678);
    EXPECT_EQ(IoRead16(A(kOscFreq)), 0x1234);
    // A 16-bit write at the register's own address replaces the upper half, so 0x12345678 becomes
    // 0xABCD5678.
    IoWrite16(A(kOscFreq), 0xABCD);
    EXPECT_EQ(IoRead32(A(kOscFreq)), 0xABCD5678u);
    EXPECT_EQ(IoRead32(A(kFpgaVersion)), 0x0500F111u);
    IoWrite32(A(kFpgaVersion), 0);  // read only
    // The lower half sits at offset 2 and still holds its value after the write.
    EXPECT_EQ(IoRead16(A(kFpgaVersion + 2)), 0xF111);
    IoWrite16(A(kPinCtrl), 0x1234);
    EXPECT_EQ(IoRead16(A(kPinCtrl)), 0x0034);  // only the low 8 bits exist
}

// Writes through either window and reads through the other, so two separate memories behind the
// addresses would be noticed.
TEST_F(SimFpgaTest, StreamingPageRamIsOneRamAtBothAddresses) {
    Make(SimFpgaVariant::Streaming, 2);
    IoWrite32(kPageRam + 0x10, 0xCAFEF00D);
    EXPECT_EQ(IoRead32(kFpgaBase + kTsBram + 0x10), 0xCAFEF00Du);
    IoWrite32(kFpgaBase + kTsBram + 0x2400, 0x01020304);
    EXPECT_EQ(IoRead32(kPageRam + 0x2400), 0x01020304u);
    // Big-endian storage puts the last byte of 0x01020304 at offset 3 of the word.
    EXPECT_EQ(board->fpga.Ram(SimFpgaRam::PageRam)[0x2403], 0x04);
}

TEST_F(SimFpgaTest, EngineProgramsFromSecondBufferAndAddressSet) {
    Make(SimFpgaVariant::Accelerated, 5, SimNandGeometry::X16(16));
    IoWrite32(A(kSmCount), 0x400 | 5);
    IoWrite32(A(kSmSwitchMask0), 0xFFFF);
    // These two bytes form the first 16-bit unit, 0xBEEF, which the engine has to program.
    board->fpga.Ram(SimFpgaRam::Bram3)[0] = 0xBE;
    board->fpga.Ram(SimFpgaRam::Bram3)[1] = 0xEF;
    // Address set 2 (words 8-12): page 3 of block 1 (row 67) on DUT 1, 68 elsewhere.
    u8* ar = board->fpga.Ram(SimFpgaRam::AddrRam);
    // Word 10 is the third of the set, the low row byte, with one byte per DUT. The lowest byte
    // belongs to DUT 1: 0x43 is row 67, and 0x44 is row 68 for the others.
    PutBE32(ar + 4 * 10, 0x44444443);
    // Would send all DUTs to row 5 if the engine took the wrong set; the last check shows that
    // page still erased.
    PutBE32(ar + 4 * 2, 0x05050505);  // set 1 must not be used
    IoWrite32(A(kSmStartAddr), 0x30000000 | 1);
    u64 t0 = board->NowNs();
    IoWrite32(A(kSmCtrl), 0x100);
    EXPECT_EQ(IoRead32(A(kSmCtrl)) & 0xFF, 0u);
    // The simulated clock has to include the program time of the devices, so code that measures it
    // sees a real wait.
    EXPECT_GE(board->NowNs() - t0, board->dut(0).Geometry().tPROG_ns);
    EXPECT_EQ(board->dut(0).Unit(1, 3, 0), 0xBEEF);
    // Row 68 is 64 + 4, page 4 of block 1.
    EXPECT_EQ(board->dut(1).Unit(1, 4, 0), 0xBEEF);
    EXPECT_TRUE(board->dut(0).PageErased(0, 5));
}

TEST_F(SimFpgaTest, EngineCompareCountsBitErrorsSaturating) {
    Make();
    IoWrite32(A(kSmCount), 0x400 | 0x10 | 5);
    IoWrite32(A(kSmSwitchMask0), 0xFFFF);
    std::vector<u8> page(2112, 0x00);
    for (int k = 0; k < 4; ++k) board->dut(k).SetPage(0, 0, page);
    // Twenty units with one wrong bit each, more than a four-bit counter can hold.
    for (u32 u = 0; u < 20; ++u) board->dut(2).AddReadBitError(0, 0, u, 0x0001);
    // Two wrong bits in a single unit count as two, not as one bad unit.
    board->dut(1).AddReadBitError(0, 0, 7, 0x0300);
    std::memset(board->fpga.Ram(SimFpgaRam::Bram1), 0, 2112);
    // 1056 units of 16 bits are the 2112 bytes filled above.
    IoWrite32(A(kSmStartAddr), 1056);
    IoWrite32(A(kSmCtrl), 0x200);
    EXPECT_EQ(IoRead32(A(kSmCtrl)) & 0xFF, 0u);
    EXPECT_EQ(IoRead32(A(kSmCompQ)), 0x6u);
    // Each DUT has four bits, DUT 1 lowest: 0, 2, 15 and 0 read as 0x0F20.
    EXPECT_EQ(IoRead32(A(kSmBitErr)), 0x0F20u);  // DUT 2: 2 bits, DUT 3: 20 saturates at 15
    // This bit clears both result registers, so the next compare counts from zero.
    IoWrite32(A(kSmCtrl), 0x10000);
    EXPECT_EQ(IoRead32(A(kSmCompQ)), 0u);
    EXPECT_EQ(IoRead32(A(kSmBitErr)), 0u);
}

TEST_F(SimFpgaTest, InterleavedVerifyFlagsPagesThatReadBackWrong) {
    Make();
    IoWrite32(A(kSmCount), 0x400 | 0x20 | 0x10 | 5);
    IoWrite32(A(kSmSwitchMask0), 0xFFFF);
    std::memset(board->fpga.Ram(SimFpgaRam::Bram1), 0x5A, 2112);
    // The error sits in reading, not in the stored data, so the program succeeds and only the
    // verify sees a difference.
    board->dut(3).AddReadBitError(0, 0, 1000, 0x4000);
    IoWrite32(A(kSmStartAddr), 1056);
    IoWrite32(A(kSmCtrl), 0x100);
    // The low bits report the failure in bit 7, while the compare register below says which DUT it
    // was: bit 3, DUT 4.
    EXPECT_EQ(IoRead32(A(kSmCtrl)) & 0xFF, 0x80u);
    EXPECT_EQ(IoRead32(A(kSmCompQ)), 0x8u);
    EXPECT_EQ(board->dut(3).Unit(0, 0, 1000), 0x5A5Au);  // programmed all the same
}

TEST_F(SimFpgaTest, EngineFlagsStuckDeviceAsDutTimeout) {
    Make();
    IoWrite32(A(kSmCount), 0x400 | 0x10 | 5);
    IoWrite32(A(kSmSwitchMask0), 0xFFFF);
    board->dut(0).SetStuckBusy(true, true);
    IoWrite32(A(kSmStartAddr), 4);
    IoWrite32(A(kSmCtrl), 0x200);
    EXPECT_EQ(IoRead32(A(kSmCtrl)) & 0xFF, 0x10u);
    // The upper four bits hold a timeout flag per DUT; 0x10 is DUT 1.
    EXPECT_EQ(IoRead32(A(kSmCompQ)) & 0xF0, 0x10u);
    board->fpga.SetEngineNeverFinishes(true);
    IoWrite32(A(kSmCtrl), 0x200);
    EXPECT_EQ(IoRead32(A(kSmCtrl)) & 0x1, 0x1u);
    // Read twice to show that the running bit does not clear from being polled.
    EXPECT_EQ(IoRead32(A(kSmCtrl)) & 0x1, 0x1u);
}

TEST_F(SimFpgaTest, MassStorageLoadsStreamSectorsWithWrap) {
    Make(SimFpgaVariant::Streaming, 2);
    std::vector<u8> image(19 * 512);
    // Each sector is filled with its number counted from one, so a byte in the RAM tells which
    // sector landed there.
    for (size_t i = 0; i < image.size(); ++i) image[i] = (u8)(i / 512 + 1);
    board->host.SetImage(image);
    const BusAddr ctrl = kStreamBase + kMsCtrl;
    EXPECT_EQ(IoRead32(ctrl) & 0x4000, 0u);  // the preload goes to the first half
    // Setting the fill address after the stream was positioned preloads 16
    // sectors; the load then goes on from sector 17.
    IoWrite32(A(kMsBramAddr), 0x4600 * 2);
    IoWrite32(ctrl, (2u << 24) | 0x20000);  // three sectors
    EXPECT_EQ(IoRead32(ctrl) & 0x3C00, 0u);
    u8* ram = board->fpga.Ram(SimFpgaRam::PageRam);
    // Offset 0x400 is the third sector of the preload. The first two are no use for this check, as
    // the wrapped load writes over them.
    EXPECT_EQ(ram[0x0400], 3);
    EXPECT_EQ(ram[0x1FFF], 16);
    EXPECT_EQ(ram[0x4600], 17);
    EXPECT_EQ(ram[0x47FF], 17);
    // Sector 17 ends at 0x47FF, the last byte before the wrap, so 18 and 19 go to 0x0000 and
    // 0x0200.
    EXPECT_EQ(ram[0x0000], 18);  // wrapped
    EXPECT_EQ(ram[0x0200], 19);
    EXPECT_EQ(board->fpga.StreamCursor(), 19u * 512);
    // A seek by the host positions the stream: the next preload comes from
    // there, into the other half.
    u64 state = 1, pos = 512, extra = 0;
    board->host.StreamControl(3, &state, &pos, &extra);
    // The first half was filled last, so the flag now names the second half for the next preload.
    EXPECT_EQ(IoRead32(ctrl) & 0x4000, 0x4000u);
    IoWrite32(A(kMsBramAddr), 0x4000 * 2);
    // Byte position 512 is the start of sector 2. Sixteen sectors from there, 2 to 17, fill 0x2000
    // to 0x3FFF.
    EXPECT_EQ(ram[0x2000], 2);
    EXPECT_EQ(ram[0x3FFF], 17);
    board->fpga.SetMassStorageStuck(true);
    EXPECT_EQ(IoRead32(ctrl) & 0x400, 0x400u);
}

// Block transfers through the data ports are the accesses they stand for:
// each case moves a page through the gang port, compares it back and reads
// it from the single port, once with single accesses and once with blocks,
// and both runs must leave the same devices, registers, counters and time.
struct BlockCase {
    const char* name;
    SimNandGeometry g;
    u32 units;       // units moved (more than a page runs past its end)
    u8 active;       // active DUTs
    int absent;      // DUT without a device (-1: none)
    int stuck;       // DUT stuck busy after its next busy phase (-1: none)
    u16 strobe;      // write strobe during the page data
    u16 compareMask;
    int flipDut;     // DUT with read bit errors (-1: none)
    bool readFault;  // a read fault on the gang port
};

// Everything one run leaves behind that the other must match, including simulated time and the
// number of bus accesses.
struct BlockRun {
    std::vector<std::vector<u8>> pages;
    std::vector<u64> dev;  // per DUT: data in, data out, commands, faults
    std::vector<u64> fpga;
    std::vector<std::pair<u32, u16>> stops;  // compare: unit and read of each non-zero read
    std::vector<u8> single;
    u16 rdata[4];
    u64 nowPs, accesses;
};

class SimFpgaBlocks : public SimFpgaTest, public ::testing::WithParamInterface<BlockCase> {
protected:
    BlockRun Run(bool blocks) {
        const BlockCase& c = GetParam();
        // Releases the old board before Make builds the next, so the second run starts from the
        // same state as the first.
        board.reset();
        Bus::Reset();
        Make(SimFpgaVariant::Accelerated, 5, c.g);
        const bool wide = c.g.busWidth == 16;
        const u32 ub = wide ? 2 : 1;
        std::vector<u8> src(c.units * ub);
        // The factor is odd, so 256 bytes in a row all differ (0x05, 0x22, 0x3F and so on) and a
        // unit that is skipped or doubled shows up.
        for (size_t i = 0; i < src.size(); ++i) src[i] = (u8)(i * 29 + 5);
        if (c.absent >= 0) board->dut(c.absent).SetPresent(false);
        if (c.flipDut >= 0) {
            // Placed in page 1, the page the run programs and reads; the geometries used here have
            // more than one page per block.
            board->dut(c.flipDut).AddReadBitError(0, 1, 3, 0x0004);
            board->dut(c.flipDut).AddReadBitError(0, 1, 500, 0x0041);
        }
        board->SetActiveDuts(c.active);
        // Gives each DUT a value of its own, 0x1100 to 0x4400, which a strobed DUT takes instead
        // of the page data.
        for (int k = 0; k < 4; ++k) IoWrite16(A(kDutWData + 2 * k), (u16)(0x1100 * (k + 1)));
        const u32 rowAddr = c.g.pagesPerBlock > 1 ? 1 : 0;
        // The number of cycles comes from the geometry, with the row sent low byte first, so one
        // sequence serves all devices.
        auto addr = [&]() {
            for (u32 i = 0; i < c.g.columnCycles; ++i) AddrAll(0);
            for (u32 i = 0; i < c.g.rowCycles; ++i) AddrAll((u8)(rowAddr >> (8 * i)));
        };
        auto readCmd = [&]() {
            Cmd(0x00);
            addr();
            // Small-page devices start the read after the address; the others need the second
            // command.
            if (!c.g.SmallPage()) Cmd(0x30);
        };
        Cmd(0x80);
        addr();
        // Set after the address and cleared before the next command, as a strobed DUT would take
        // its register in place of those bytes too.
        IoWrite16(A(kWStrobe), c.strobe);
        if (blocks) {
            IoWriteBlock16(A(kGangPort), src.data(), c.units, wide);
        } else {
            for (u32 i = 0; i < c.units; ++i) IoWrite16(A(kGangPort), wide ? GetBE16(&src[2 * i]) : src[i]);
        }
        IoWrite16(A(kWStrobe), 0);
        // Set ahead of 0x10, so the program's busy phase is the one that does not end.
        if (c.stuck >= 0) board->dut(c.stuck).SetStuckBusy(true);
        Cmd(0x10);
        Cmd(0x70);
        (void)IoRead16(A(kGangPort));  // waits for the program
        readCmd();
        IoWrite16(A(kCompareMaskPort), c.compareMask);
        // Armed after the status read, so that the read does not count towards the fault.
        if (c.readFault) board->fpga.SetRegisterReadFault(kGangPort, 0x0100, 0x0100, 40, 1);
        BlockRun r;
        if (blocks) {
            for (u32 i = 0; i < c.units;) {
                u16 m;
                // The call returns how many units it consumed, including the one that differed,
                // hence the index i - 1. If unit 3 differs, the first call returns 4 and the next
                // one goes on at unit 4.
                i += IoCompareBlock16(A(kComparePort), A(kGangPort), src.data() + ub * i, c.units - i, wide, m);
                if (m) r.stops.push_back({i - 1, m});
            }
        } else {
            for (u32 i = 0; i < c.units; ++i) {
                IoWrite16(A(kComparePort), wide ? GetBE16(&src[2 * i]) : src[i]);
                const u16 m = IoRead16(A(kGangPort));
                if (m) r.stops.push_back({i, m});
            }
        }
        // The compare has moved the devices through the page, so a new read command brings them
        // back to its first unit.
        readCmd();
        IoWrite16(A(kSktCtrl), (u16)((c.active << 12) | (1 << 8)));  // read DUT 2
        r.single.assign(src.size(), 0);
        if (blocks) {
            IoReadBlock16(A(kSinglePort), r.single.data(), c.units, wide);
        } else {
            for (u32 i = 0; i < c.units; ++i) {
                const u16 v = IoRead16(A(kSinglePort));
                if (wide)
                    PutBE16(&r.single[2 * i], v);
                else
                    r.single[i] = (u8)v;
            }
        }
        for (int k = 0; k < 4; ++k) {
            SimNand& d = board->dut(k);
            r.pages.push_back(d.Page(0, rowAddr));
            for (u64 v : {d.counters.dataIn, d.counters.dataOut, d.counters.commands, (u64)d.faults.size()})
                r.dev.push_back(v);
            // These reads go over the bus as well, the same four in both runs, so the access
            // counts stay comparable.
            r.rdata[k] = IoRead16(A(kDutRData + 2 * k));
        }
        const SimFpga::Counters& f = board->fpga.counters;
        r.fpga = {f.gangWrites, f.gangReads, f.singleWrites, f.singleReads};
        // Time and access count are taken last, so they cover the whole run.
        r.nowPs = board->clock.NowPs();
        r.accesses = Bus::AccessCount();
        return r;
    }
};

TEST_P(SimFpgaBlocks, SameAccessesAsSingleOnes) {
    const BlockRun one = Run(false), block = Run(true);
    EXPECT_EQ(block.pages, one.pages);
    EXPECT_EQ(block.dev, one.dev);
    EXPECT_EQ(block.fpga, one.fpga);
    EXPECT_EQ(block.stops, one.stops);
    EXPECT_EQ(block.single, one.single);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(block.rdata[k], one.rdata[k]) << "DUT " << k + 1;
    EXPECT_EQ(block.nowPs, one.nowPs);
    EXPECT_EQ(block.accesses, one.accesses);
    // Two empty lists would also be equal, so this makes sure the mismatch path was really taken.
    // With mask 0x00FF the injected errors 0x0004 and 0x0041 lie in the ignored byte, and no stop
    // is demanded.
    if (GetParam().flipDut >= 0 && GetParam().compareMask == 0) {
        EXPECT_FALSE(one.stops.empty());
    }
}

// The unit counts cover a whole page: 1056 units of two bytes, or 2112 and 528 of one. The count
// 1060 runs four units past the end. The case name becomes part of the test name, so it may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimFpgaBlocks,
    ::testing::Values(
        BlockCase{"x16_page", SimNandGeometry::X16(4), 1056, 0xF, -1, -1, 0, 0, -1, false},
        BlockCase{"large8_page", SimNandGeometry::Large8(4), 2112, 0xF, -1, -1, 0, 0, -1, false},
        BlockCase{"small8_page", SimNandGeometry::Small8(4), 528, 0xF, -1, -1, 0, 0, -1, false},
        BlockCase{"bit_errors_stop_the_compare", SimNandGeometry::X16(4), 1056, 0xF, -1, -1, 0, 0, 2, false},
        BlockCase{"masked_bit_errors", SimNandGeometry::X16(4), 1056, 0xF, -1, -1, 0, 0x00FF, 1, false},
        BlockCase{"absent_and_inactive_duts", SimNandGeometry::X16(4), 1056, 0xB, 3, -1, 0, 0, 1, false},
        BlockCase{"strobed_dut", SimNandGeometry::X16(4), 1056, 0xF, -1, -1, 0x4, 0, -1, false},
        BlockCase{"stuck_busy_dut", SimNandGeometry::X16(4), 1056, 0xF, -1, 0, 0, 0, -1, false},
        BlockCase{"past_the_page_end", SimNandGeometry::X16(4), 1060, 0xF, -1, -1, 0, 0, -1, false},
        BlockCase{"read_fault", SimNandGeometry::X16(4), 1056, 0xF, -1, -1, 0, 0, -1, true}),
    [](const ::testing::TestParamInfo<BlockCase>& i) { return std::string(i.param.name); });

}  // namespace
