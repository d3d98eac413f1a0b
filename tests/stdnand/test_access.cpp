// Device-access helpers that need no device: the data-cache flush over an
// address range, whose line size follows the processor version.
#include <gtest/gtest.h>

#include "sim/SimCpu.h"
#include "stdnand/StdNand.h"

namespace {

TEST(CacheFlushTest, EveryLineTheRangeTouchesOnceByTheProcessorsLineSize) {
    alignas(64) static u8 buf[128];
    const uintptr_t base = (uintptr_t)buf;
    struct Case {
        const char* name;
        u32 pvr;
        u32 offset, bytes;
        std::vector<uintptr_t> lines;  // offsets from buf
    };
    const Case cases[] = {
        // Bytes 8..47: three 16-byte lines, two 32-byte lines.
        {"version 80, 16-byte lines", 0x00500000, 8, 40, {0, 16, 32}},
        {"version 32, 16-byte lines", 0x00200013, 8, 40, {0, 16, 32}},
        {"version 81, 32-byte lines", 0x00510000, 8, 40, {0, 32}},
        {"version 0, 32-byte lines", 0x00000050, 8, 40, {0, 32}},
        // One byte at a line's end; a range ending on a line boundary.
        {"single byte", 0x00500000, 31, 1, {16}},
        {"to a line end", 0x00510000, 32, 32, {32}},
        {"empty range", 0x00500000, 8, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimCpu cpu;
        cpu.SetPvr(c.pvr);
        Cpu::SetCore(&cpu);
        StdNand::_FLUSH_CACHE(buf + c.offset, c.bytes);
        Cpu::SetCore(nullptr);
        std::vector<uintptr_t> want;
        for (uintptr_t o : c.lines) want.push_back(base + o);
        EXPECT_EQ(cpu.flushedLines, want);
    }
}

}  // namespace
