// Fuzzing a scheme's own reader of on-flash data as power-up runs it: the
// scheme is built through the registry on a small geometry with option
// values from the input, then its detection is handed the pages that the
// input holds, exactly as the algorithm hands them over (table style: each
// page the scheme asks for, one 16-bit value per bus word; page-check
// style: the per-word compare results of each page it asks for).
//
// Input: geometry, block count, DUT byte (low nibble: DUTs whose page reads
// erased, high nibble: DUTs not in the socket), one 32-bit value per option
// of the target, then the page stream (past its end every page reads
// erased). The seeds, one per seed layout and bad-block list: for the table
// style, DUT 1's pages at the places the reader looks after a whole job on
// the simulated board (the scheme's own table pages); for the page check,
// the compare results of devices whose bad blocks differ at every word the
// scheme compares. Each seed must read back as its bad blocks, or writing
// the seeds (and so the build) fails.
//
// A scheme that reads a table back adds its target in fuzz/ with
//   static const ReaderTarget kTarget = {id, Detection::Table, {options}, {seed layouts}};
//   FUZZ_SCHEME_READER(kTarget)
// and one line nand_fuzz(NAME SOURCES NAME.cpp) in fuzz/CMakeLists.txt.
#pragma once

#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/PowerUpFuzz.h"
#include "tests/support/SchemeFixture.h"

enum class Detection { Table, PageCheck };

struct ReaderSeed {
    u8 geometry;              // index into the geometries (x16, 2048 + 64, 512 + 16)
    u8 blocks;                // index into the block counts
    std::vector<u32> values;  // one per option of the target, in order
    BadLists bad;             // factory bad blocks the writer is told
    std::vector<ImagePatch> image = {};  // what the writer's image carries
};

struct ReaderTarget {
    u32 scheme;
    Detection detection;
    std::vector<std::string> options;
    std::vector<ReaderSeed> seeds;
    u32 maxBlocks = 4096;  // largest device the input may choose
};

int RunReader(const ReaderTarget& t, const uint8_t* data, size_t size);
void ReaderSeeds(const ReaderTarget& t, std::vector<Bytes>& seeds);

#define FUZZ_SCHEME_READER(target)                                                   \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {       \
        return RunReader(target, data, size);                                       \
    }                                                                                \
    void FuzzSeeds(std::vector<Bytes>& seeds) { ReaderSeeds(target, seeds); }
