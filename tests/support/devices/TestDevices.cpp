/*
 * Describes small NAND parts twice over: as the tables the algorithm is built from and as the
 * geometry the simulated device runs with. Make fills both from the same arguments so that they
 * agree, and the named builders then adjust the mark position or append an OTP area. Create hands
 * the finished tables over by pointer, so the record must stay in place while they are in use.
 */
#include "tests/support/devices/TestDevices.h"

#include <cstring>

#include "stdnand/StdNand.h"

namespace {

TestDevice Make(u32 blocks, u32 pages, u32 mainUnits, u32 spareUnits, u32 width, u32 aleStyle,
                bool largePage) {
    TestDevice d;
    // These tables are zeroed one by one, since the record also holds vectors, whose state a
    // memset over the whole would destroy.
    std::memset(&d.parms, 0, sizeof d.parms);
    std::memset(&d.params, 0, sizeof d.params);
    std::memset(d.pins, 0, sizeof d.pins);
    u32 pageWords = mainUnits + spareUnits;
    d.parms.HostWord00 = 1;
    d.parms.DeviceCode = 9001;
    d.parms.IdWord1 = 0xAD;
    d.parms.IdWord2 = 0xBC;
    d.parms.DataWidth = (u8)width;
    // Sizes count bus units, bytes or 16-bit words, with the spare area included: 32 blocks of 64
    // pages of 1056 words give 2162688.
    d.parms.DevSizeWords = blocks * pages * pageWords;
    d.parms.NumSectors = blocks;
    d.parms.NumPins = 4;
    d.parms.Supply1Level = 185;
    d.parms.Supply2Level = 800;
    d.parms.Supply3Level = 170;
    d.parms.EraseBusyPolls = 30000;
    d.parms.ProgBusyPolls = 750;
    d.parms.BBMarkPos = 0;
    d.parms.PageBusFlags = largePage ? 1 : 0;
    d.params.DevBlocks = blocks;
    d.params.ImageBlocks = blocks;
    d.params.PagesPerBlock = pages;
    d.params.BlkBadMax = 4;
    d.params.MainWords = mainUnits;
    d.params.SpareWords = spareUnits;
    d.params.AleStyle = aleStyle;
    d.params.ReadTimeout = 30;
    d.params.ResetTimeout = 500;
    d.params.PinWE = 10;
    d.params.PinOE = 0xBB;
    d.params.PinALE = 0xBC;
    d.params.PinCLE = 0xBD;
    d.params.PinCE = 8;
    d.sectors.resize(blocks);
    for (u32 i = 0; i < blocks; i++) {
        d.sectors[i].StartAddr = i * pages * pageWords;
        // EndAddr is inclusive, so the sectors meet without a gap: with 64 pages of 1056 words,
        // block 1 runs from 67584 to 135167.
        d.sectors[i].EndAddr = (i + 1) * pages * pageWords - 1;
    }
    d.pins[0] = {0x20, PIN_TYPE_DATA};
    d.pins[1] = {0xBB, PIN_TYPE_CONTROL};
    d.pins[2] = {1, PIN_TYPE_SUPPLY};
    d.pins[3] = {3, PIN_TYPE_GROUND};
    // The simulated part answers the ID words the definition expects.
    SimNandGeometry& g = d.geometry;
    g.makerId = (u8)d.parms.IdWord1;
    g.deviceId = (u8)d.parms.IdWord2;
    g.blocks = blocks;
    g.pagesPerBlock = pages;
    g.mainUnits = mainUnits;
    g.spareUnits = spareUnits;
    g.busWidth = width;
    g.columnCycles = largePage ? 2 : 1;
    g.rowCycles = 3;
    return d;
}

}  // namespace

StdNand* TestDevice::Create(bool use8BitMarks) {
    if (hasOtp) {
        // Set here and not by the builder, because copying a record gives its vector new storage
        // and would leave this pointer on the old one.
        otp.OtpSectors = otpSectors.data();
        otp.NumOtpSectors = (u32)otpSectors.size();
        return StdNand::CreateObj(&parms, pins, sectors.data(), &params, &otp, 0, 0, 0, 0, 0, use8BitMarks);
    }
    return StdNand::CreateObj(&parms, pins, sectors.data(), &params, 0, 0, 0, 0, 0, use8BitMarks);
}

namespace TestDevices {

TestDevice X16(u32 blocks) { return X16Pages(blocks, 64); }

TestDevice X16Pages(u32 blocks, u32 pages) {
    TestDevice d = Make(blocks, pages, 1024, 32, 16, 3, true);
    d.parms.BBMarkPos = 0x8000;
    return d;
}

TestDevice Large8(u32 blocks) { return Large8Pages(blocks, 64); }

TestDevice Large8Pages(u32 blocks, u32 pages) {
    TestDevice d = Make(blocks, pages, 2048, 64, 8, 3, true);
    d.parms.BBMarkPos = 0x8000;  // mark at spare byte 0
    return d;
}

TestDevice Small8(u32 blocks) {
    TestDevice d = Make(blocks, 32, 512, 16, 8, 1, false);
    d.markUnit = 5;
    return d;
}

TestDevice Large8Pages(u32 blocks, u32 pages, u32 mainBytes, u32 spareBytes) {
    TestDevice d = Make(blocks, pages, mainBytes, spareBytes, 8, 3, true);
    d.parms.BBMarkPos = 0x8000;
    return d;
}

TestDevice X16Small(u32 blocks) { return Make(blocks, 32, 256, 8, 16, 1, false); }

TestDevice X16Word512(u32 blocks) {
    TestDevice d = Make(blocks, 32, 512, 16, 16, 3, true);
    d.parms.BBMarkPos = 0x8000;
    return d;
}

TestDevice X16Otp(u32 blocks) {
    TestDevice d = X16(blocks);
    const u32 pw = 1024 + 32;
    // The OTP sectors follow the last block: for 16 blocks the first starts at 1081344 and the
    // second, 64 words long, runs from 1082400 to 1082463.
    const u32 base = blocks * 64 * pw;
    d.sectors.push_back({base, base + pw - 1});
    d.sectors.push_back({base + pw, base + pw + 63});
    d.parms.NumSectors = blocks + 2;
    d.hasOtp = true;
    d.otp.EntryCmdLen = 2;
    d.otp.EntryCmds[0] = 0x29;
    d.otp.EntryCmds[1] = 0x17;
    d.otp.OtpFlags = 0x3;
    d.otp.ReadCmd2 = 0x30;
    d.otp.ProgCmd = 0x10;
    d.otpSectors = {{blocks, 0, 0, 0}, {blocks + 1, 3, 2, 0x100}};
    // The simulated part has to know the same entry bytes as the record above, and 4 pages take in
    // page 2, which the second sector uses.
    d.geometry.otpEntry = {0x29, 0x17};
    d.geometry.otpPages = 4;
    return d;
}

}  // namespace TestDevices
