// Small device definitions for the tests: the same tables a real device
// definition carries (DEVPARMS, pin and sector tables, the StdNand parameter
// record), for parts of 16 to 64 blocks, with the matching geometry of the
// simulated device.
#pragma once

#include <vector>

#include "DevParms.h"
#include "sim/SimNand.h"
#include "stdnand/StdNandParams.h"

class StdNand;

struct TestDevice {
    DEVPARMS parms;
    StdNandParamsPins params;
    std::vector<DEVSECTORS> sectors;
    DEVPINS pins[4];
    SimNandGeometry geometry;
    u32 markUnit = 0;  // spare unit of the factory bad-block mark
    // OTP area (hasOtp): its record and sectors, handed to the algorithm.
    bool hasOtp = false;
    NAND_OTP_Info otp{};
    std::vector<NAND_OTP_Sector> otpSectors;

    // Builds the algorithm for this part in the services pool.
    StdNand* Create(bool use8BitMarks = false);
};

namespace TestDevices {
// x16, 1024 + 32 words, 64 pages per block, five address cycles (the
// module's part, fewer blocks).
TestDevice X16(u32 blocks = 32);
// 8-bit, 2048 + 64 bytes, 64 pages per block, five address cycles.
TestDevice Large8(u32 blocks = 32);
// The same two parts with another number of pages per block (long fixed
// layouts on few pages, or blocks of 128 pages).
TestDevice X16Pages(u32 blocks, u32 pages);
TestDevice Large8Pages(u32 blocks, u32 pages);
// 8-bit, 512 + 16 bytes, 32 pages per block, four address cycles; the mark
// is byte 5 of the spare area.
TestDevice Small8(u32 blocks = 32);
// 8-bit large-page part of another page geometry (e.g. 4096 + 224 bytes),
// five address cycles, the mark at spare byte 0.
TestDevice Large8Pages(u32 blocks, u32 pages, u32 mainBytes, u32 spareBytes);
// x16 small page: 256 + 8 words, 32 pages per block, four address cycles.
TestDevice X16Small(u32 blocks = 32);
// x16 512 + 16 words, 32 pages per block, five address cycles (two column
// cycles for the 528 words of a page), the mark at spare word 0.
TestDevice X16Word512(u32 blocks = 32);
// X16 with an OTP area of two host sectors after the blocks: sector
// `blocks` is OTP page 0 whole (1056 words); sector `blocks` + 1 is 64
// words at column 0x100 of OTP page 2, given as device block 3. Entered by
// 29 17; read with 30 after the address, programmed with 10 after the data.
TestDevice X16Otp(u32 blocks = 16);
}  // namespace TestDevices
