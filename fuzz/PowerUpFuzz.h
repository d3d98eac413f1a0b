// Fuzzing the whole power-up on the simulated programmer: the algorithm
// built for a small test device, the host's Initialize and PowerUp with a
// scheme, on four devices whose contents come from the input. Every reader
// of on-flash data that power-up runs reads what the input wrote: the
// factory marks, the special mark arrays, the schemes' own table readers,
// and the schemes' handling of whatever bad-block lists those give (the
// tables, maps and control pages they build from them).
//
// Input: scheme (index into the target's schemes), device, controller,
// "bad block detection", sockets (low nibble: sockets without a device),
// one 32-bit value per option of the target, then page records until the
// end: DUT mask, block (16 bits), page, length (16 bits), that many bytes of
// the page (main then spare, units high byte first; the rest erased).
//
// The seeds, for every scheme, device and option layout of the target: an
// erased device, the factory marks of a few bad blocks, and the devices as
// a whole job (Initialize, PowerUp, Erase, Program) left them, the pages
// that the scheme wrote beside the image (its tables, maps, control pages)
// included.
//
// A target is a table and one macro:
//   static const PowerUpTarget kTarget = {{ids}, {devices}, {options}, {layouts}};
//   FUZZ_POWER_UP(kTarget)
#pragma once

#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "tests/support/SchemeFixture.h"
#include "tests/support/devices/TestDevices.h"

class BrennAlgorithm;

enum class TestPart { Small8, X16, Large8, X16Small };

struct PowerUpDevice {
    TestPart part;
    u32 blocks;
    u32 imageBlocks = 0;  // the part's image blocks; 0: three quarters of its blocks
};

struct PowerUpTarget {
    std::vector<u32> schemes;  // unique ids; empty: every registered scheme
    std::vector<PowerUpDevice> devices;
    std::vector<std::string> options;     // a value of 0xFFFFFFFF: the option is not given
    std::vector<std::vector<u32>> layouts;  // option values of the seeds, one per option
    // Controllers the input picks from: 3, or 1 for the processor-driven
    // one only (the engine controllers' block-RAM self test at Initialize
    // costs some 40 ms an input).
    u8 controllers = 3;
};

// What a job runs: the part, the scheme, the controller (0 processor-driven,
// 1 engine, 2 streaming, modulo 3), "bad block detection", the sockets
// without a device (bit 0 = DUT 1), the scheme's options by name (a value of
// 0xFFFFFFFF: the option is not given).
// Bytes an image carries at the start of a block (a header the scheme
// looks for in the image); the rest of the image stays as FuzzJob makes it.
struct ImagePatch {
    u32 block;
    Bytes bytes;
};

struct JobChoice {
    u32 scheme = 0;
    PowerUpDevice device{TestPart::Small8, 16};
    u8 controller = 0;
    u8 detection = 0;
    u8 absent = 0;
    std::vector<std::string> options;
    std::vector<u32> values;
    std::vector<ImagePatch> image = {};
};

// The simulated programmer with the algorithm built for the chosen part and
// the host's options set as a job finds them; the devices start erased.
class FuzzJob {
public:
    explicit FuzzJob(const JobChoice& c);
    ~FuzzJob();
    FuzzJob(const FuzzJob&) = delete;
    FuzzJob& operator=(const FuzzJob&) = delete;

    SimBoardHost& host() { return m_board.host(); }
    SimNand& dut(int k) { return m_board.board().dut(k); }
    const SimNandGeometry& geometry() const { return m_dev.geometry; }
    // Factory marks of the listed blocks (past the device's end: none).
    void PlaceMarks(const BadLists& bad);
    // The host's Initialize and PowerUp, then, with `program`, its Erase
    // and Program of an image as large as the device (main areas 0x5A,
    // spare areas erased), so the pre-program pass and the program pass
    // write every table block the scheme has. Ends at the host's error
    // report, if any.
    void Run(bool program);

private:
    void SetImage(u32 blocks, const std::vector<ImagePatch>& patches);

    TestDevice m_dev;
    FuzzBoard m_board;
    Bytes m_image;
    std::vector<ImagePatch> m_patches;
    BrennAlgorithm* m_part = nullptr;
};

int RunPowerUp(const PowerUpTarget& t, const uint8_t* data, size_t size);
void PowerUpSeeds(const PowerUpTarget& t, std::vector<Bytes>& seeds);

#define FUZZ_POWER_UP(target)                                                  \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
        return RunPowerUp(target, data, size);                                \
    }                                                                          \
    void FuzzSeeds(std::vector<Bytes>& seeds) { PowerUpSeeds(target, seeds); }
