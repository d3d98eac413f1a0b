// Simulated NAND flash device in one socket, and the board's virtual clock.
//
// The device answers the bus cycles the controller gives it (command,
// address, data in, data out) as a NAND part does: reset, read ID with its
// extra ID bytes, page read (00 address 30 on large pages; 00/01/50 address
// on small pages), page program (80 address data 10), block erase (60 row
// D0), read status (70) with fail, ready and write-protect bits, and an OTP
// area behind a configurable entry sequence. Pages are stored sparsely: an
// erased page costs no memory. Devices that share storage (the four sockets
// of a board) hold a page programmed with the same bytes once; a socket
// whose page then changes gets its own copy.
//
// Time: every bus access on the board costs one bus cycle (from the FPGA
// chip select's wait states) and each busy phase costs its typical time. A
// read of a busy device is the processor waiting for it: the clock moves
// to the end of the busy time. A device made to stay busy never gets ready.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "nand_types.h"

// The board's virtual clock, in picoseconds. Processor bus accesses are
// charged lazily from the bus layer's access counter.
class SimNandClock {
public:
    // Time now, with every processor bus access since the last fold charged.
    u64 NowPs();
    u64 NowNs() { return NowPs() / 1000; }
    void AdvancePs(u64 ps);
    // Moves the clock forward to t (never back).
    void AdvanceToPs(u64 t);
    // Cost of one processor bus access: (2 + wait states) clocks of the
    // 50 MHz bus.
    void SetWaitStates(u32 ws);
    u32 WaitStates() const { return m_ws; }
    u64 BusCyclePs() const { return (2ull + m_ws) * 20000ull; }
    // Back to 0, counting bus accesses from now on.
    void Reset();
    // Time spent waiting for busy devices and engines.
    u64 waitedPs = 0;

private:
    void Fold();
    u64 m_ps = 0;
    u64 m_accBase = 0;
    bool m_started = false;
    u32 m_ws = 3;
};

struct SimNandGeometry {
    u32 blocks = 4096;
    u32 pagesPerBlock = 64;
    u32 mainUnits = 1024;   // units per page in the main area
    u32 spareUnits = 32;    // units per page in the spare area
    u32 busWidth = 16;      // 8 or 16 (a unit is a byte or a 16-bit word)
    u32 columnCycles = 2;   // column address bytes (1 on small pages)
    u32 rowCycles = 3;      // row address bytes
    // The first two ID bytes: manufacturer and device code. The rest of the
    // ID follows from the geometry (Id()).
    u8 makerId = 0xAD;
    u8 deviceId = 0xBC;
    // Typical busy times.
    u64 tR_ns = 25000;
    u64 tPROG_ns = 250000;
    u64 tBERS_ns = 2000000;
    u64 tRST_ns = 5000;
    // OTP area: entered by this command sequence (empty: no OTP area), left
    // by reset; otpPages pages addressed by the page part of the row.
    std::vector<u8> otpEntry;
    u32 otpPages = 0;

    u32 PageUnits() const { return mainUnits + spareUnits; }
    u32 UnitBytes() const { return busWidth / 8; }
    u32 PageBytes() const { return PageUnits() * UnitBytes(); }
    // ID bytes in read order. A large-page part adds three: a fixed cell
    // byte, the byte that tells page size, spare bytes per 512, block size
    // and bus width, and a fixed plane byte.
    std::vector<u8> Id() const;
    // Small-page part: 00/01/50 pointer commands, read starts after the address.
    bool SmallPage() const { return mainUnits * UnitBytes() <= 512; }

    // The module's device: x16, 1024+32 words, 64 pages, 4096 blocks.
    static SimNandGeometry X16(u32 blocks = 4096);
    // 8-bit 2048+64-byte pages, 64 pages per block, five address cycles.
    static SimNandGeometry Large8(u32 blocks = 64);
    // 8-bit 512+16-byte pages, 32 pages per block, four address cycles.
    static SimNandGeometry Small8(u32 blocks = 64);
};

class SimNand {
public:
    explicit SimNand(SimNandClock* clock, const SimNandGeometry& g = SimNandGeometry());
    ~SimNand();
    SimNand(const SimNand&) = delete;
    SimNand& operator=(const SimNand&) = delete;

    // Pages this device and `other` store with the same bytes at the same
    // place are held once (for devices of the same geometry).
    void ShareStorageWith(SimNand& other);

    // Replaces the geometry and erases the device (faults are kept).
    void SetGeometry(const SimNandGeometry& g);
    const SimNandGeometry& Geometry() const { return m_g; }

    // ---- bus cycles (the controller calls these) ----
    void Command(u8 cmd);
    void Address(u8 byte);
    void WriteData(u16 unit);
    // busHold: what the data bus holds when the device does not drive it.
    u16 ReadData(u16 busHold = 0xFFFF);
    // True while a busy phase runs (at the clock's present time).
    bool Busy();
    // Time at which the present busy phase ends (0 when ready); the stuck
    // device answers ~0.
    u64 ReadyAtPs() const;
    // Engine cycles: the same as above at an explicit time (the engine runs
    // ahead of the processor's clock).
    void CommandAt(u8 cmd, u64 nowPs);
    u16 ReadDataAt(u64 nowPs, u16 busHold = 0xFFFF);
    void WriteDataAt(u16 unit, u64 nowPs);
    void AddressAt(u8 byte, u64 nowPs);
    u8 StatusAt(u64 nowPs);
    // A run of data cycles at once, for a controller that moves a block:
    // exactly what that many single cycles would do, offered only when
    // they are all plain page-register cycles (device present and ready at
    // nowPs, a program or read under way, inside the page); otherwise the
    // controller makes them one by one.
    // Data in: TakesDataRun tells whether n cycles from nowPs on are plain
    // program-data cycles; WriteDataRun then makes them with n units from
    // src (16-bit units high byte first when wide, else one byte each).
    bool TakesDataRun(u32 n, u64 nowPs) const;
    void WriteDataRun(const u8* src, u32 n, bool wide);
    // Data out: the page register at the present column when the next n
    // reads are plain page-register reads (units as stored: two bytes high
    // first on a 16-bit bus, else one), else null. SkipDataRun(k) then
    // makes k of those reads.
    const u8* PeekDataRun(u32 n, u64 nowPs) const;
    void SkipDataRun(u32 k);

    // ---- test set-up ----
    // Factory bad-block mark: value written to spare unit `unit` of each
    // listed page of the block (default pages 0 and 1).
    void PlaceBadBlockMark(u32 block, u32 unit = 0, u16 value = 0x0000,
                           const std::vector<u32>& pages = {0, 1});
    // Writes a page directly (bytes: main then spare, units high byte
    // first; shorter data leaves the rest erased).
    void SetPage(u32 block, u32 page, const std::vector<u8>& bytes);
    void EraseAll();

    // ---- fault injection ----
    void FailProgramPage(u32 block, u32 page);  // status fail, page left as it was
    void FailProgramBlock(u32 block);           // every page of the block
    void FailEraseBlock(u32 block);             // status fail, block left as it was
    // A block that goes bad during the job: program and erase fail from now on.
    void GrowBadBlock(u32 block) { FailProgramBlock(block); FailEraseBlock(block); }
    void ClearFailures();
    // The device stays busy after its next busy phase starts (now = true:
    // busy at once).
    void SetStuckBusy(bool stuck, bool now = false);
    // Bits flipped in a unit every time it is read (sticky read errors).
    void AddReadBitError(u32 block, u32 page, u32 unit, u16 xorMask);
    void ClearReadBitErrors() { m_bitErrors.clear(); }
    // Wrong ID (a fault, kept over SetGeometry): these bytes answer the ID
    // read instead of the geometry's.
    void SetId(const std::vector<u8>& id) { m_wrongId = id; }
    std::vector<u8> IdBytes() const { return m_wrongId.empty() ? m_g.Id() : m_wrongId; }
    // An absent device answers nothing (the bus keeps what was last driven).
    void SetPresent(bool present) { m_present = present; }
    bool Present() const { return m_present; }
    void SetWriteProtected(bool wp) { m_wp = wp; }

    // ---- inspection ----
    u16 Unit(u32 block, u32 page, u32 unit) const;     // erased = all ones
    std::vector<u8> Page(u32 block, u32 page) const;  // PageBytes() bytes
    bool PageErased(u32 block, u32 page) const;
    // Where the page's bytes are held (null when erased): the same for
    // devices that share it.
    const u8* PageData(u32 block, u32 page) const;
    size_t StoredPages() const { return m_pages.size(); }
    // Memory held by the stored pages, in bytes.
    size_t StorageBytes() const;
    std::vector<u8> OtpPage(u32 page) const;
    // Every page in block order, main then spare, units high byte first,
    // erased pages as 0xFF.
    bool DumpTo(std::FILE* f) const;
    bool DumpToFile(const std::string& path) const;

    // Counters since construction (or ResetCounters).
    struct Counters {
        u64 commands = 0, addresses = 0, dataIn = 0, dataOut = 0;
        u64 reads = 0, programs = 0, erases = 0, resets = 0, idReads = 0;
        u64 programFails = 0, eraseFails = 0;
    } counters;
    void ResetCounters() { counters = Counters(); }
    // Protocol faults seen (address out of range, column past the page,
    // access while busy, unknown command); never wrapped or ignored silently.
    std::vector<std::string> faults;
    // Cycles the part accepts but that drive nothing (a data read with no
    // read command: the bus keeps what it held); recorded, not faults.
    std::vector<std::string> trace;
    // Status of the device as a 70 command would read it.
    u8 StatusValue() const;
    bool InOtpMode() const { return m_otp; }

private:
    enum class Mode { Idle, Status, ReadId, ReadAddr, ReadData, ProgAddr, ProgData, EraseAddr };
    u64 PageIndex(u32 block, u32 page) const { return (u64)block * m_g.pagesPerBlock + page; }
    void Fault(const std::string& what);
    void StartBusy(u64 nowPs, u64 ns);
    bool BusyAt(u64 nowPs) const;
    bool DecodeRow(u32& block, u32& page, bool rowOnly);
    void LoadPage(u64 nowPs);
    void ProgramPage(u64 nowPs);
    void EraseBlock(u64 nowPs);
    u16 StoredUnit(u64 index, u32 unit) const;
    // Stores bytes as the page at index (an erased page is dropped),
    // sharing a peer's copy when it holds the same bytes there.
    void StorePage(u64 index, const u8* bytes);
    const std::vector<u8>* Stored(u64 index) const;

    SimNandClock* m_clock;
    SimNandGeometry m_g;
    std::unordered_map<u64, std::shared_ptr<const std::vector<u8>>> m_pages;
    std::vector<SimNand*> m_peers;
    std::map<u32, std::vector<u8>> m_otpPages;
    std::set<u64> m_failProgPages;
    std::set<u32> m_failProgBlocks;
    std::set<u32> m_failEraseBlocks;
    std::map<u64, std::map<u32, u16>> m_bitErrors;
    bool m_present = true;
    std::vector<u8> m_wrongId;
    bool m_wp = false;
    bool m_stuck = false;
    bool m_stuckPending = false;
    u64 m_busyUntil = 0;
    Mode m_mode = Mode::Idle;
    Mode m_dataMode = Mode::Idle;  // where a 00 without address returns
    u8 m_lastCmd = 0;
    std::vector<u8> m_addr;
    u8 m_pointer = 0;      // small page: 0 main, 1 second half, 0x50 spare
    u32 m_column = 0;      // in units
    u32 m_block = 0, m_page = 0;
    bool m_rowValid = false;
    std::vector<u8> m_reg;  // page register
    u32 m_idPos = 0;
    bool m_fail = false;    // status fail bit, latched until program/erase/reset
    bool m_otp = false;
    size_t m_otpMatch = 0;
};
