// What every fuzz target shares: a reader over the fuzz input, the seed
// corpus a target writes of itself, and one simulated programmer per input.
//
// A target defines LLVMFuzzerTestOneInput and FuzzSeeds. Run with
// -write_seeds=DIR, the target writes FuzzSeeds' inputs into DIR and exits
// (the build does this, so the seeds always come from the present writers);
// otherwise libFuzzer runs as usual.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nand_types.h"
#include "sim/SimBoard.h"

typedef std::vector<u8> Bytes;

// Reads the fuzz input front to back; past its end every read gives
// `fill` (so a short input reads as an erased device).
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_p(data), m_n(size) {}
    u8 U8(u8 fill = 0xFF) { return m_at < m_n ? m_p[m_at++] : fill; }
    u16 U16() { return (u16)((U8() << 8) | U8()); }
    u32 U32() { return ((u32)U16() << 16) | U16(); }
    bool Empty() const { return m_at >= m_n; }
    size_t Left() const { return m_at < m_n ? m_n - m_at : 0; }

private:
    const uint8_t* m_p;
    size_t m_n;
    size_t m_at = 0;
};

// Builds one seed: big-endian fields and raw bytes, in the order the target
// reads them.
struct SeedWriter {
    Bytes bytes;
    void U8(u8 v) { bytes.push_back(v); }
    void U16(u16 v) { U8((u8)(v >> 8)); U8((u8)v); }
    void U32(u32 v) { U16((u16)(v >> 16)); U16((u16)v); }
    void Put(const Bytes& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
};

// The target's seed inputs (each target defines it).
void FuzzSeeds(std::vector<Bytes>& seeds);

// The simulated programmer for one input: a clean bus and the module's data
// as a load gives it, then the board (host, processor, controller, four
// devices), with the host registered with the facade when `registerHost`
// (as the handshake leaves it for a scheme). The destructor leaves bus and
// module data as it found them.
class FuzzBoard {
public:
    explicit FuzzBoard(const SimBoardConfig& cfg = SimBoardConfig(), bool registerHost = true);
    ~FuzzBoard();
    FuzzBoard(const FuzzBoard&) = delete;
    FuzzBoard& operator=(const FuzzBoard&) = delete;
    SimBoard& board() { return *m_board; }
    SimBoardHost& host() { return m_board->host; }

private:
    std::unique_ptr<SimBoard> m_board;
};

// The option names of QMP partitions 1 .. n: Start, End, Length each, and
// Style too when withStyle.
std::vector<std::string> QmpPartitionOptions(u32 n, bool withStyle = false);

// Every QMP partition unused, as a host with no layout gives it.
void ClearQmpPartitions(SimHost& host);

// Stops the run with a message: a property of the reader's result that a
// sound reader never breaks (libFuzzer keeps the input).
[[noreturn]] void FuzzFail(const std::string& what);
