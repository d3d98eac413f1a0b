/*
 * Gives the simulated host the register and port addresses from SimMap, each as the FPGA window
 * base plus an offset.
 */
#include "SimBoardMap.h"

#include "SimHost.h"

void SimHost::ConfigureBoardAddresses() {
    using namespace SimMap;
    // The four ids of each group are consecutive and their 16-bit registers lie 2 bytes apart: i =
    // 3 gives 0xFA400026 for write data and 0xFA400036 for read data.
    for (int i = 0; i < 4; ++i) {
        SetRegAddr(HWREG_DUT1_WDATA + i, kFpgaBase + kDutWData + 2u * i);
        SetRegAddr(HWREG_DUT1_RDATA + i, kFpgaBase + kDutRData + 2u * i);
    }
    SetRegAddr(HWREG_NAND_CTRL, kFpgaBase + kNandCtrl);
    SetRegAddr(HWREG_MODE, kFpgaBase + kMode);
    SetRegAddr(HWREG_SKT_CTRL, kFpgaBase + kSktCtrl);
    SetRegAddr(HWREG_WSTROBE, kFpgaBase + kWStrobe);
    SetRegAddr(HWREG_OSC_CTRL, kFpgaBase + kOscCtrl);
    SetRegAddr(HWREG_PIN_CTRL, kFpgaBase + kPinCtrl);
    SetRegAddr(HWREG_FPGA_VERSION, kFpgaBase + kFpgaVersion);
    SetRegAddr(HWREG_OSC_FREQ, kFpgaBase + kOscFreq);
    SetRegAddr(HWREG_ADDR_MODE, kFpgaBase + kAddrMode);
    SetPorts(kFpgaBase + kGangPort, kFpgaBase + kSinglePort, kFpgaBase + kComparePort,
             kFpgaBase + kCompareMaskPort, kFpgaBase + kAuxPort);
}
