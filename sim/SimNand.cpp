/*
 * Simulates a raw NAND chip one bus cycle at a time, against a picosecond clock that is driven by
 * counted bus accesses. Command and address cycles step a mode machine; data cycles move units
 * through a page register, which is loaded from or programmed into a sparse page store where a
 * missing page means erased. Array operations take effect at once and then set a busy end time,
 * which later cycles are checked against. Wrong use of the protocol is written to a fault list and
 * the cycle is dropped or answered with filler, so a run goes on. Tests can also set page contents
 * and inject failures directly, without bus cycles.
 */
#include "sim/SimNand.h"

#include <algorithm>
#include <cstring>

#include "platform/bus.h"

// ---------------------------------------------------------------- clock

void SimNandClock::Fold() {
    // Turns the bus accesses made since the last call into time. The first call only takes the
    // starting count, so accesses made before the clock was in use cost nothing.
    u64 n = Bus::AccessCount();
    if (!m_started) {
        m_accBase = n;
        m_started = true;
        return;
    }
    // Without this the unsigned difference below would wrap to a huge time. Accesses between the
    // counter reset and this call go uncharged.
    if (n < m_accBase) m_accBase = n;  // the bus counters were reset
    m_ps += (n - m_accBase) * BusCyclePs();
    m_accBase = n;
}

u64 SimNandClock::NowPs() {
    Fold();
    return m_ps;
}

void SimNandClock::AdvancePs(u64 ps) {
    Fold();
    m_ps += ps;
}

void SimNandClock::AdvanceToPs(u64 t) {
    Fold();
    // Time never runs backwards: from 500, a target of 800 adds 300 to the clock and to waitedPs,
    // while a target of 400 does nothing.
    if (t > m_ps) {
        waitedPs += t - m_ps;
        m_ps = t;
    }
}

void SimNandClock::SetWaitStates(u32 ws) {
    // Accesses already made must be charged at the old wait states before the new value takes
    // over.
    Fold();
    m_ws = ws & 0xF;
}

void SimNandClock::Reset() {
    m_ps = 0;
    waitedPs = 0;
    // The base moves to the present count, so earlier accesses are not charged to the restarted
    // clock. The wait states stay as set.
    m_accBase = Bus::AccessCount();
    m_started = true;
}

// ------------------------------------------------------------- geometry

std::vector<u8> SimNandGeometry::Id() const {
    std::vector<u8> id{makerId, deviceId};
    if (SmallPage()) return id;
    const u32 mainBytes = mainUnits * UnitBytes();
    u8 b4 = 0;
    // Bits 0-1 code the main page size, doubling from 1024 bytes: 2048 gives 1, 4096 gives 2, and
    // the code stops at 3.
    for (u32 kb = 1024; kb < mainBytes && (b4 & 0x3) < 3; kb <<= 1) b4++;
    // Set when there are at least 16 spare bytes per 512 main bytes: 64 * 512 / 2048 = 16
    // qualifies.
    if (spareUnits * UnitBytes() * 512 / mainBytes >= 16) b4 |= 0x04;
    u8 blockCode = 0;
    // Bits 4-5 code the block size, doubling from 64 KiB. For 64 pages of 2048 bytes the block is
    // 128 KiB, code 1, so with the two fields above the byte is 0x15 on an 8-bit part.
    for (u32 kb = 64 * 1024; kb < mainBytes * pagesPerBlock && blockCode < 3; kb <<= 1) blockCode++;
    b4 |= (u8)(blockCode << 4);
    if (busWidth == 16) b4 |= 0x40;
    id.push_back(0x90);
    id.push_back(b4);
    id.push_back(0x56);
    return id;
}

SimNandGeometry SimNandGeometry::X16(u32 blocks) {
    // Everything but the block count keeps the geometry type's defaults.
    SimNandGeometry g;
    g.blocks = blocks;
    return g;
}

SimNandGeometry SimNandGeometry::Large8(u32 blocks) {
    SimNandGeometry g;
    g.blocks = blocks;
    g.pagesPerBlock = 64;
    g.mainUnits = 2048;
    g.spareUnits = 64;
    g.busWidth = 8;
    g.columnCycles = 2;
    g.rowCycles = 3;
    g.makerId = 0xEC;
    g.deviceId = 0xF1;
    return g;
}

SimNandGeometry SimNandGeometry::Small8(u32 blocks) {
    SimNandGeometry g;
    g.blocks = blocks;
    g.pagesPerBlock = 32;
    g.mainUnits = 512;
    g.spareUnits = 16;
    g.busWidth = 8;
    // One column cycle reaches only 256 of the 528 units; the pointer commands 0x01 and 0x50
    // select the rest, see DecodeRow.
    g.columnCycles = 1;
    g.rowCycles = 3;
    g.makerId = 0xEC;
    g.deviceId = 0x76;
    g.tR_ns = 12000;
    g.tPROG_ns = 200000;
    return g;
}

// --------------------------------------------------------------- device

SimNand::SimNand(SimNandClock* clock, const SimNandGeometry& g) : m_clock(clock), m_g(g) {}

SimNand::~SimNand() {
    // Links are mutual, so this device is found in each peer's list; removing it keeps peers from
    // searching a destroyed device. Pages taken over by a peer live on through their shared
    // pointers.
    for (SimNand* p : m_peers) p->m_peers.erase(std::find(p->m_peers.begin(), p->m_peers.end(), this));
}

void SimNand::ShareStorageWith(SimNand& other) {
    // A pair is linked once only, since the destructor removes a single entry per peer. Linking
    // saves memory for equal pages and does not make one device's programming show in the other.
    if (&other == this || std::find(m_peers.begin(), m_peers.end(), &other) != m_peers.end()) return;
    m_peers.push_back(&other);
    other.m_peers.push_back(this);
}

void SimNand::SetGeometry(const SimNandGeometry& g) {
    m_g = g;
    // Stored pages have the old page size, so they cannot outlive a geometry change.
    EraseAll();
    m_mode = Mode::Idle;
    m_reg.clear();
}

void SimNand::EraseAll() {
    // Drops contents only; injected program and erase failures and read bit errors stay in force.
    m_pages.clear();
    m_otpPages.clear();
}

void SimNand::Fault(const std::string& what) {
    // The cap keeps a test that loops on a wrong cycle from filling memory; later faults are
    // dropped.
    if (faults.size() < 1000) faults.push_back(what);
}

void SimNand::StartBusy(u64 nowPs, u64 ns) {
    // A stuck state asked for in advance takes hold with the next operation that goes busy, so the
    // command that starts it is still accepted.
    if (m_stuckPending) {
        m_stuck = true;
        m_stuckPending = false;
    }
    // Nanoseconds to picoseconds: a 12000 ns page read ends 12,000,000 ps after its start.
    m_busyUntil = nowPs + ns * 1000;
}

bool SimNand::BusyAt(u64 nowPs) const { return m_stuck || nowPs < m_busyUntil; }

// Without a clock the time is taken as the largest value, so only a stuck device reads as busy.
bool SimNand::Busy() { return BusyAt(m_clock ? m_clock->NowPs() : ~0ull); }

// All ones means the device never becomes ready by itself.
u64 SimNand::ReadyAtPs() const { return m_stuck ? ~0ull : m_busyUntil; }

void SimNand::SetStuckBusy(bool stuck, bool now) {
    if (!stuck) {
        // Releasing the device does not cut short an operation whose normal busy time is still
        // running.
        m_stuck = m_stuckPending = false;
        return;
    }
    if (now)
        m_stuck = true;
    else
        m_stuckPending = true;
}

u8 SimNand::StatusValue() const {
    // Bit 0x80 means not write-protected, 0x60 ready, 0x01 failed. An unprotected device thus
    // gives 0x80 while busy, 0xE0 when done and 0xE1 after a failure.
    u8 s = m_wp ? 0x00 : 0x80;
    if (!(m_stuck || (m_clock && m_clock->NowPs() < m_busyUntil))) s |= 0x60;
    if (m_fail) s |= 0x01;
    return s;
}

u8 SimNand::StatusAt(u64 nowPs) {
    u8 s = m_wp ? 0x00 : 0x80;
    if (!BusyAt(nowPs)) s |= 0x60;
    if (m_fail) s |= 0x01;
    return s;
}

// These four take the time from the clock at each cycle, which also charges outstanding bus
// accesses. The forms ending in At let a caller pass one time for several devices.
void SimNand::Command(u8 cmd) { CommandAt(cmd, m_clock ? m_clock->NowPs() : 0); }
void SimNand::Address(u8 byte) { AddressAt(byte, m_clock ? m_clock->NowPs() : 0); }
void SimNand::WriteData(u16 unit) { WriteDataAt(unit, m_clock ? m_clock->NowPs() : 0); }
u16 SimNand::ReadData(u16 busHold) { return ReadDataAt(m_clock ? m_clock->NowPs() : 0, busHold); }

static std::string Hex(u32 v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", (unsigned)v);
    return b;
}

void SimNand::CommandAt(u8 cmd, u64 now) {
    if (!m_present) return;
    ++counters.commands;
    // While busy only a status request and a reset get through. A stuck device ignores even the
    // reset, and no fault is logged for it, because the stuck state was injected on purpose.
    if (BusyAt(now)) {
        if (cmd == 0x70) {
            m_mode = Mode::Status;
            return;
        }
        if (cmd != 0xFF || m_stuck) {
            if (!m_stuck) Fault("command " + Hex(cmd) + " while busy");
            return;
        }
        m_busyUntil = now;  // a reset ends the operation under way
    }
    // Tracks the command sequence that opens the OTP area. Matching commands are swallowed; the
    // one that completes the sequence switches OTP mode on, and a reset command switches it off.
    if (!m_g.otpEntry.empty()) {
        if (cmd == m_g.otpEntry[m_otpMatch]) {
            if (++m_otpMatch == m_g.otpEntry.size()) {
                m_otp = true;
                m_otpMatch = 0;
                m_mode = Mode::Idle;
            }
            return;
        }
        // A wrong command may itself be the start of a new attempt, in which case it is swallowed
        // as step 1. Otherwise it runs as an ordinary command below.
        m_otpMatch = (cmd == m_g.otpEntry[0]) ? 1 : 0;
        if (m_otpMatch) return;
    }
    const bool small = m_g.SmallPage();
    switch (cmd) {
        case 0xFF:
            ++counters.resets;
            m_mode = Mode::Idle;
            m_dataMode = Mode::Idle;
            m_fail = false;
            m_otp = false;
            m_pointer = 0;
            m_addr.clear();
            StartBusy(now, m_g.tRST_ns);
            break;
        case 0x90:
            ++counters.idReads;
            m_mode = Mode::ReadId;
            m_addr.clear();
            m_idPos = 0;
            break;
        case 0x70:
            // The data mode is left alone, so a page already read can be continued after polling
            // the status.
            m_mode = Mode::Status;
            break;
        case 0x00:
        case 0x01:
        case 0x50:
            if (cmd != 0x00 && !small) {
                Fault("command " + Hex(cmd) + " on a large-page device");
                return;
            }
            // The pointer is kept for the coming address decode. Clearing the address but not the
            // data mode lets a bare 0x00 return to the page already loaded.
            m_pointer = cmd;
            m_mode = Mode::ReadAddr;
            m_addr.clear();
            break;
        case 0x30:
            if (small) {
                Fault("command 0x30 on a small-page device");
                return;
            }
            if (m_mode != Mode::ReadAddr) {
                Fault("command 0x30 without a read command");
                return;
            }
            // No address since 0x00 means the page in the register is wanted again, from the
            // column where reading stopped.
            if (m_addr.empty()) {
                m_mode = m_dataMode;  // back to data output, nothing reloaded
                if (m_mode == Mode::Idle) Fault("command 0x30 without an address");
                return;
            }
            if (!DecodeRow(m_block, m_page, false)) {
                m_mode = Mode::Idle;
                return;
            }
            // The register is filled at once, but reads count as faults until the busy time has
            // passed.
            LoadPage(now);
            m_mode = m_dataMode = Mode::ReadData;
            break;
        case 0x80:
            m_mode = Mode::ProgAddr;
            m_addr.clear();
            m_rowValid = false;
            // Units the host does not write stay 0xFF, and programming with 0xFF leaves the stored
            // bits as they are.
            m_reg.assign(m_g.PageBytes(), 0xFF);
            break;
        case 0x10:
            if (m_mode != Mode::ProgData && m_mode != Mode::ProgAddr) {
                Fault("command 0x10 without a program command");
                return;
            }
            // The address is normally decoded by the first data cycle. A program without data
            // never had one, so it is decoded here.
            if (m_mode == Mode::ProgAddr && !DecodeRow(m_block, m_page, false)) {
                m_mode = Mode::Idle;
                return;
            }
            ProgramPage(now);
            m_mode = Mode::Status;
            // The register now holds program data, so a later bare 0x00 must not offer it as a
            // page read.
            m_dataMode = Mode::Idle;
            // A pointer set by 0x01 or 0x50 survives 0x80, which lets a program start in the
            // second half or the spare area. It lasts for one program only.
            if (small) m_pointer = 0;
            break;
        case 0x60:
            m_mode = Mode::EraseAddr;
            m_addr.clear();
            break;
        case 0xD0:
            if (m_mode != Mode::EraseAddr) {
                Fault("command 0xD0 without an erase command");
                return;
            }
            // An erase takes row cycles only, so all address bytes are read as row.
            if (!DecodeRow(m_block, m_page, true)) {
                m_mode = Mode::Idle;
                return;
            }
            EraseBlock(now);
            m_mode = Mode::Status;
            m_dataMode = Mode::Idle;
            break;
        default:
            Fault("unknown command " + Hex(cmd));
            return;
    }
    // Reached only by commands that ran through the switch; rejected and swallowed ones do not
    // change it.
    m_lastCmd = cmd;
}

void SimNand::AddressAt(u8 byte, u64 now) {
    if (!m_present) return;
    ++counters.addresses;
    if (BusyAt(now)) {
        if (!m_stuck) Fault("address cycle while busy");
        return;
    }
    switch (m_mode) {
        case Mode::ReadId:
            // The address value is ignored: the ID is always read from its first byte.
            m_idPos = 0;
            return;
        case Mode::ReadAddr:
        case Mode::ProgAddr: {
            const u32 need = m_g.columnCycles + m_g.rowCycles;
            // Surplus cycles are logged and dropped, so the address already collected stays
            // intact.
            if (m_addr.size() >= need) {
                Fault("extra address cycle");
                return;
            }
            m_addr.push_back(byte);
            if (m_mode == Mode::ReadAddr && m_g.SmallPage() && m_addr.size() == need) {
                // A small-page read starts with its last address cycle.
                if (DecodeRow(m_block, m_page, false)) {
                    LoadPage(now);
                    m_mode = m_dataMode = Mode::ReadData;
                } else {
                    m_mode = Mode::Idle;
                }
            }
            return;
        }
        case Mode::EraseAddr:
            if (m_addr.size() >= m_g.rowCycles) {
                Fault("extra address cycle");
                return;
            }
            m_addr.push_back(byte);
            return;
        default:
            Fault("address cycle outside a command");
            return;
    }
}

bool SimNand::DecodeRow(u32& block, u32& page, bool rowOnly) {
    // Address bytes come low byte first, column before row; cycles not sent count as zero. With
    // two column cycles and 64 pages per block, the bytes 00 08 41 00 00 give column 0x800 (2048)
    // and row 0x41 (65), which is block 1, page 1.
    size_t n = m_addr.size();
    size_t colBytes = rowOnly ? 0 : std::min<size_t>(m_g.columnCycles, n);
    u32 col = 0, row = 0;
    for (size_t i = 0; i < colBytes; ++i) col |= (u32)m_addr[i] << (8 * i);
    for (size_t i = colBytes; i < n; ++i) row |= (u32)m_addr[i] << (8 * (i - colBytes));
    if (!rowOnly) {
        if (m_g.SmallPage()) {
            // The pointer adds the part of the column that one cycle cannot express: column 5
            // becomes 261 after 0x01, and 517 after 0x50 with 512 main units.
            if (m_pointer == 0x01) col += 256;
            if (m_pointer == 0x50) col += m_g.mainUnits;
        }
        m_column = col;
        // Only logged: the row is still used, and data cycles at such a column are rejected one by
        // one.
        if (col > m_g.PageUnits()) Fault("column " + Hex(col) + " past the page");
    }
    u32 b = row / m_g.pagesPerBlock, p = row % m_g.pagesPerBlock;
    // In OTP mode only the page within the block counts: with 64 pages per block, row 65 selects
    // OTP page 1.
    if (m_otp) {
        if (p >= m_g.otpPages) {
            Fault("OTP page " + Hex(row) + " out of range");
            m_rowValid = false;
            return false;
        }
        block = 0;
        page = p;
        m_rowValid = true;
        return true;
    }
    if (b >= m_g.blocks) {
        Fault("row " + Hex(row) + " out of range");
        m_rowValid = false;
        return false;
    }
    block = b;
    page = p;
    m_rowValid = true;
    return true;
}

void SimNand::LoadPage(u64 now) {
    ++counters.reads;
    const u32 pb = m_g.PageBytes();
    if (m_otp) {
        auto it = m_otpPages.find(m_page);
        m_reg = it != m_otpPages.end() ? it->second : std::vector<u8>(pb, 0xFF);
    } else {
        u64 idx = PageIndex(m_block, m_page);
        // Null stands for an erased page, which reads as 0xFF throughout.
        const std::vector<u8>* stored = Stored(idx);
        if (stored)
            m_reg = *stored;
        else
            m_reg.assign(pb, 0xFF);
        // Injected errors flip bits in the register only. The stored page stays correct, and every
        // load of it shows the same flips.
        auto be = m_bitErrors.find(idx);
        if (be != m_bitErrors.end()) {
            for (const auto& e : be->second) {
                // Guards against entries for units the present geometry does not have.
                if (e.first >= m_g.PageUnits()) continue;
                if (m_g.busWidth == 16) {
                    u8* q = &m_reg[2 * e.first];
                    PutBE16(q, (u16)(GetBE16(q) ^ e.second));
                } else {
                    m_reg[e.first] ^= (u8)e.second;
                }
            }
        }
    }
    StartBusy(now, m_g.tR_ns);
}

void SimNand::ProgramPage(u64 now) {
    ++counters.programs;
    m_fail = false;
    // A failed program leaves the stored page unchanged but still takes the full program time.
    // Injected failures do not apply to OTP pages; write protection does.
    const bool failed = m_wp || (!m_otp && (m_failProgBlocks.count(m_block) ||
                                            m_failProgPages.count(PageIndex(m_block, m_page))));
    if (failed) {
        m_fail = true;
        ++counters.programFails;
    } else if (m_otp) {
        std::vector<u8>& d = m_otpPages[m_page];
        // A first access creates an empty entry, which has to become an erased page before bits
        // can be cleared in it.
        if (d.empty()) d.assign(m_g.PageBytes(), 0xFF);
        for (size_t i = 0; i < d.size(); ++i) d[i] &= m_reg[i];
    } else {
        // Programming only clears bits of what the page holds.
        u64 idx = PageIndex(m_block, m_page);
        const std::vector<u8>* old = Stored(idx);
        if (old) {
            std::vector<u8> d(*old);
            // Stored 0xF0 programmed with 0x3C ends as 0x30: zeros stay zero until the block is
            // erased.
            for (size_t i = 0; i < d.size(); ++i) d[i] &= m_reg[i];
            StorePage(idx, d.data());
        } else {
            // An erased page is all ones, so the result is the register itself.
            StorePage(idx, m_reg.data());
        }
    }
    StartBusy(now, m_g.tPROG_ns);
}

void SimNand::EraseBlock(u64 now) {
    ++counters.erases;
    m_fail = false;
    if (m_wp || m_failEraseBlocks.count(m_block)) {
        m_fail = true;
        ++counters.eraseFails;
    } else {
        // Removing the entries is the erase. A peer that shares the same bytes keeps its own
        // reference and is not affected.
        for (u32 p = 0; p < m_g.pagesPerBlock; ++p) m_pages.erase(PageIndex(m_block, p));
    }
    StartBusy(now, m_g.tBERS_ns);
}

u16 SimNand::ReadDataAt(u64 now, u16 busHold) {
    if (!m_present) return 0xFFFF;
    ++counters.dataOut;
    const bool wide = m_g.busWidth == 16;
    // Has to come before the busy check, since status is what the host polls during an operation.
    // Status reads do not move the column.
    if (m_mode == Mode::Status) return StatusAt(now);
    if (BusyAt(now)) {
        if (!m_stuck) Fault("data read while busy");
        return wide ? 0xFFFF : 0xFF;
    }
    // Reading straight after a bare 0x00 goes back to the loaded page without needing 0x30.
    if (m_mode == Mode::ReadAddr && m_addr.empty() && m_dataMode == Mode::ReadData) m_mode = Mode::ReadData;
    switch (m_mode) {
        case Mode::ReadId: {
            const std::vector<u8> id = IdBytes();
            // Reads past the last ID byte return zero.
            u8 v = m_idPos < id.size() ? id[m_idPos] : 0x00;
            ++m_idPos;
            return v;
        }
        case Mode::ReadData: {
            if (m_column >= m_g.PageUnits() || m_reg.empty()) {
                Fault("read past the page end");
                // The column keeps counting, so each further read is a fault too.
                ++m_column;
                return wide ? 0xFFFF : 0xFF;
            }
            u16 v = wide ? GetBE16(&m_reg[2 * m_column]) : m_reg[m_column];
            ++m_column;
            return v;
        }
        default:
            // The part drives nothing: the read returns what the bus holds.
            if (trace.size() < 1000) trace.push_back("data read without a read command");
            return wide ? busHold : (u16)(busHold & 0xFF);
    }
}

bool SimNand::TakesDataRun(u32 n, u64 now) const {
    // Must hold before WriteDataRun is called. The mode test means the first unit has to go
    // through WriteDataAt, which decodes the address; testing the column first keeps the
    // subtraction from wrapping.
    return m_present && !BusyAt(now) && m_mode == Mode::ProgData && m_column <= m_g.PageUnits() &&
           n <= m_g.PageUnits() - m_column;
}

void SimNand::WriteDataRun(const u8* src, u32 n, bool wide) {
    // Makes no checks of its own. A wide source holds two bytes per unit, high byte first; a
    // narrow one holds one byte, so 0x12 is stored as 0x0012 on a 16-bit part.
    counters.dataIn += n;
    if (m_g.busWidth == 16) {
        u8* d = &m_reg[2 * m_column];
        if (wide) {
            std::memcpy(d, src, 2 * (size_t)n);
        } else {
            for (u32 i = 0; i < n; ++i) PutBE16(d + 2 * i, src[i]);
        }
    } else {
        u8* d = &m_reg[m_column];
        if (wide) {
            for (u32 i = 0; i < n; ++i) d[i] = src[2 * i + 1];  // the low byte drives the 8-bit bus
        } else {
            std::memcpy(d, src, n);
        }
    }
    m_column += n;
}

const u8* SimNand::PeekDataRun(u32 n, u64 now) const {
    // Returns null when the run has to be done unit by unit. Otherwise it only looks: neither the
    // column nor the counter moves until SkipDataRun, and the pointer is good until the register
    // is next changed.
    if (!m_present || BusyAt(now) || m_mode != Mode::ReadData || m_reg.empty() || m_column > m_g.PageUnits() ||
        n > m_g.PageUnits() - m_column)
        return nullptr;
    return &m_reg[(size_t)m_column * m_g.UnitBytes()];
}

void SimNand::SkipDataRun(u32 k) {
    // The count may be smaller than the run peeked at, so a caller that stops early leaves the
    // column just behind the last unit it used.
    counters.dataOut += k;
    m_column += k;
}

void SimNand::WriteDataAt(u16 unit, u64 now) {
    if (!m_present) return;
    ++counters.dataIn;
    if (BusyAt(now)) {
        if (!m_stuck) Fault("data write while busy");
        return;
    }
    // The first data cycle closes the address phase; a bad row drops the device to idle, so the
    // remaining data cycles are logged as faults.
    if (m_mode == Mode::ProgAddr) {
        if (!DecodeRow(m_block, m_page, false)) {
            m_mode = Mode::Idle;
            return;
        }
        m_mode = Mode::ProgData;
    }
    if (m_mode != Mode::ProgData) {
        Fault("data write outside a program command");
        return;
    }
    if (m_column >= m_g.PageUnits()) {
        Fault("data write past the page end");
        ++m_column;
        return;
    }
    if (m_g.busWidth == 16)
        PutBE16(&m_reg[2 * m_column], unit);
    else
        m_reg[m_column] = (u8)unit;
    ++m_column;
}

// ------------------------------------------------------- set-up, faults

void SimNand::SetPage(u32 block, u32 page, const std::vector<u8>& bytes) {
    if (block >= m_g.blocks || page >= m_g.pagesPerBlock) return;
    // Short input is padded with 0xFF and long input is cut. The page is replaced outright, so
    // bits can go from 0 to 1 here, unlike in ProgramPage.
    std::vector<u8> d(m_g.PageBytes(), 0xFF);
    std::copy_n(bytes.begin(), std::min(bytes.size(), d.size()), d.begin());
    StorePage(PageIndex(block, page), d.data());
}

void SimNand::StorePage(u64 index, const u8* bytes) {
    const u32 pb = m_g.PageBytes();
    // Blank pages are never stored. PageErased and the sparse store depend on this, so every page
    // write has to go through here.
    if (std::all_of(bytes, bytes + pb, [](u8 b) { return b == 0xFF; })) {
        m_pages.erase(index);
        return;
    }
    for (const SimNand* p : m_peers) {
        // Indexes and bytes are comparable only between devices with the same page and block
        // layout.
        if (p->m_g.PageBytes() != pb || p->m_g.pagesPerBlock != m_g.pagesPerBlock) continue;
        auto it = p->m_pages.find(index);
        if (it != p->m_pages.end() && std::memcmp(it->second->data(), bytes, pb) == 0) {
            // Sharing works because stored pages are never edited in place: a change stores a new
            // vector and leaves the peer's alone.
            m_pages[index] = it->second;
            return;
        }
    }
    m_pages[index] = std::make_shared<const std::vector<u8>>(bytes, bytes + pb);
}

const std::vector<u8>* SimNand::Stored(u64 index) const {
    auto it = m_pages.find(index);
    return it != m_pages.end() ? it->second.get() : nullptr;
}

void SimNand::PlaceBadBlockMark(u32 block, u32 unit, u16 value, const std::vector<u32>& pages) {
    if (block >= m_g.blocks || unit >= m_g.spareUnits) return;
    for (u32 p : pages) {
        if (p >= m_g.pagesPerBlock) continue;
        // The whole page is read, changed and put back, so its other data survives. The unit
        // counts from the start of the spare area: unit 0 is page unit 2048 on a part with 2048
        // main units.
        std::vector<u8> d = Page(block, p);
        u32 u = m_g.mainUnits + unit;
        if (m_g.busWidth == 16)
            PutBE16(&d[2 * u], value);
        else
            d[u] = (u8)value;
        SetPage(block, p, d);
    }
}

// Injected failures repeat on every attempt until ClearFailures removes them.
void SimNand::FailProgramPage(u32 block, u32 page) { m_failProgPages.insert(PageIndex(block, page)); }
void SimNand::FailProgramBlock(u32 block) { m_failProgBlocks.insert(block); }
void SimNand::FailEraseBlock(u32 block) { m_failEraseBlocks.insert(block); }

void SimNand::ClearFailures() {
    // Read bit errors are kept in another table and are not cleared here.
    m_failProgPages.clear();
    m_failProgBlocks.clear();
    m_failEraseBlocks.clear();
}

void SimNand::AddReadBitError(u32 block, u32 page, u32 unit, u16 xorMask) {
    u16& m = m_bitErrors[PageIndex(block, page)][unit];
    // Masks for the same unit combine by XOR, so adding the same mask twice cancels it.
    m ^= xorMask;
}

// ----------------------------------------------------------- inspection

u16 SimNand::StoredUnit(u64 index, u32 unit) const {
    const std::vector<u8>* d = Stored(index);
    if (!d) return m_g.busWidth == 16 ? 0xFFFF : 0xFF;
    return m_g.busWidth == 16 ? GetBE16(&(*d)[2 * unit]) : (*d)[unit];
}

u16 SimNand::Unit(u32 block, u32 page, u32 unit) const {
    // Out of range gives 0, which differs from the all-ones value of an erased unit. Injected read
    // errors do not show here, since the store is read directly.
    if (block >= m_g.blocks || page >= m_g.pagesPerBlock || unit >= m_g.PageUnits()) return 0;
    return StoredUnit(PageIndex(block, page), unit);
}

std::vector<u8> SimNand::Page(u32 block, u32 page) const {
    const std::vector<u8>* d = Stored(PageIndex(block, page));
    return d ? *d : std::vector<u8>(m_g.PageBytes(), 0xFF);
}

// Holds because StorePage drops pages that are all 0xFF; a page programmed with only 0xFF counts
// as erased.
bool SimNand::PageErased(u32 block, u32 page) const { return m_pages.find(PageIndex(block, page)) == m_pages.end(); }

const u8* SimNand::PageData(u32 block, u32 page) const {
    const std::vector<u8>* d = Stored(PageIndex(block, page));
    // Null for an erased page. Do not keep the pointer over a later program or erase of that page.
    return d ? d->data() : nullptr;
}

size_t SimNand::StorageBytes() const {
    size_t n = 0;
    // A page shared with a peer is counted in full by each device, so adding up several devices
    // can overstate the memory in use.
    for (const auto& kv : m_pages) n += kv.second->capacity() + sizeof(kv);
    return n;
}

std::vector<u8> SimNand::OtpPage(u32 page) const {
    auto it = m_otpPages.find(page);
    return it != m_otpPages.end() ? it->second : std::vector<u8>(m_g.PageBytes(), 0xFF);
}

bool SimNand::DumpTo(std::FILE* f) const {
    if (!f) return false;
    // Erased pages are written out as 0xFF, so every page has its fixed place: a block of 64 pages
    // of 2112 bytes takes 135,168 bytes. OTP pages and injected read errors are not included.
    const std::vector<u8> erased(m_g.PageBytes(), 0xFF);
    for (u32 b = 0; b < m_g.blocks; ++b) {
        for (u32 p = 0; p < m_g.pagesPerBlock; ++p) {
            const std::vector<u8>* s = Stored(PageIndex(b, p));
            const std::vector<u8>& d = s ? *s : erased;
            if (std::fwrite(d.data(), 1, d.size(), f) != d.size()) return false;
        }
    }
    return true;
}

bool SimNand::DumpToFile(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = DumpTo(f);
    // Closing flushes buffered data, so a write error may show only here. It comes first in the
    // expression so that the file is closed even when the dump failed.
    return std::fclose(f) == 0 && ok;
}
