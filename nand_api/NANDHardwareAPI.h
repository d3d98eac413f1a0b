// Driver of the programmer's FPGA NAND controller: identification of the
// fitted controller variant, self tests, pin control, command/address/data
// cycles to all sockets at once or one, compares with per-DUT mismatch bits
// and bit-error counting, the state-machine engine and the streaming
// mass-storage engine.
//
// Every register is a bus address (reached only through IoRead*/IoWrite*);
// none is ever dereferenced. The object lives in the services facade's
// aligned pool: create it with CreateObj, destroy it with DeleteObj.
#pragma once

#include <cstddef>

#include "FlashProgAPI.h"
#include "nand_types.h"
#include "platform/bus.h"

// Parameters of the NAND part given to the state machine.
struct NAND_API_PARMS {
    u32 PageSize;         // units per page including the spare area
    u32 NumAddrBytes;     // 3 to 5
    u32 DataWidth;        // 8 or 16
    u32 WaitStates;
    u8 TwoByteReadCmd;    // read needs 00 ... 30
    u8 pad[3];
    u32 uSdelayBusyPoll;  // microseconds before the first busy poll
};

// Size of the streaming controller's page RAM, in bytes.
constexpr u32 TS_PAGE_RAM_SIZE = 0x4800;

// Fixed addresses of the streaming controller's mass-storage engine.
constexpr BusAddr NAND_MS_CTRL_ADDR = 0xFA800218;
constexpr BusAddr NAND_MS_BYTE_COUNT_ADDR = 0xFA800228;
constexpr BusAddr NAND_MS_BYTE_COUNT2_ADDR = 0xFA800240;
constexpr BusAddr NAND_TS_PAGE_RAM_ADDR = 0xFA824000;

// Free function: the NAND control register bit that drives address line
// A0..A31 (pins 0xA0..0xBF); 0 for any other pin.
u32 GetAdxRegValue(PIN_NAME_E pin);

class NANDHardwareAPI {
public:
    NANDHardwareAPI();
    virtual ~NANDHardwareAPI();

    // Pool placement.
    static NANDHardwareAPI* CreateObj();
    void DeleteObj();
    static void* operator new(size_t size, void* place) noexcept;
    static void operator delete(void*, void*) noexcept {}
    static void operator delete(void*) noexcept {}

    // ---- identification, set-up, self tests ----
    // 0 done; 1 when host is null (nothing set up).
    int Initialize(FlashProgAPI* host, bool legacy);
    bool SpeedUpInstalled() const { return m_bSpeedUp; }
    bool IsDUTSpecificCESupported() const { return m_bSpeedUp && m_FPGARevision >= 5; }
    bool IsTSSupported() const { return m_TSRevision >= 2; }
    void FPGARegisterTest();
    void FPGATest_BRAM();
    void SetFPGADefaults();
    void SM_Clear();
    void RestoreHWDefaults();
    void ExceptionThrow(unsigned int errClass, unsigned short line, const char* file, const char* message);

    // ---- pins and the processor-driven data path ----
    void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle);
    void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level);
    void ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, u8 dutMask);
    void ExtPinEnable(bool on);
    void SetDataPins(u16 value, bool write);
    void SetCLE(bool on) {
        u32 v = IoRead32(m_NAND_CTRL_REG);
        IoWrite32(m_NAND_CTRL_REG, on ? (v | m_CLE_mask) : (v & ~m_CLE_mask));
    }
    void SetALE(bool on) {
        u32 v = IoRead32(m_NAND_CTRL_REG);
        IoWrite32(m_NAND_CTRL_REG, on ? (v | m_ALE_mask) : (v & ~m_ALE_mask));
    }
    // One address cycle carrying address[k] to DUT k+1.
    void AddrWriteSet(const u16 address[4]) {
        for (int i = 0; i < 4; i++) IoWrite16(m_DUT_WDATA_REG[i], address[i]);
        u16 strobe = IoRead16(m_DUT_WSTROBE_REG);
        IoWrite16(m_DUT_WSTROBE_REG, 0xFFFF);
        SetALE(true);
        IoWrite16(m_gang_port_p, 0);
        SetALE(false);
        IoWrite16(m_DUT_WSTROBE_REG, strobe);
        for (int i = 0; i < 4; i++) IoWrite16(m_DUT_WDATA_REG[i], 0);
    }
    // Buffers are byte arrays; a 16-bit unit is big-endian (byte 2i high).
    void DataWriteBuff8(const u8* buffer, u32 count);
    void DataWriteBuff16(const u8* buffer, u32 count);
    u16 DataCompareBuff8(const u8* buffer, u32 count);
    u16 DataCompareBuff16(const u8* buffer, u32 count);
    // With an allowance: DUTs whose wrong-bit count exceeds maxBitErrors;
    // failInfo (4 words, may be null) gets unit | count << 24 for each DUT
    // at the unit where it passed the limit.
    u16 DataCompareBuff8(const u8* buffer, u32 count, int maxBitErrors, u32* failInfo);
    u16 DataCompareBuff16(const u8* buffer, u32 count, int maxBitErrors, u32* failInfo);

    // ---- state-machine engine ----
    void SM_InitNandParameters(const NAND_API_PARMS* parms);
    void SM_SetNandAddr(const u32 address[5], bool second);
    void SM_SetInterleavedVerify(bool on);
    void SM_SetSwitchMask(int mux, int input);
    void SM_ResetSwitchMask();
    void TS_DataInputSel(int sel);
    void TS_SetBRAM_Mux(int mux);
    // Fills a buffer RAM; a page larger than the buffer is class 32.
    void CopyData2BRAM(const u8* source, bool second, u32 bytes);
    void SM_DataWriteBuff8(u32 units, bool second);
    int SM_DataCompareBuff8(u32 units, bool second, bool mode);
    u8 SM_ProgData_GetResult();
    u8 SM_VerData_GetResult();
    // Bytes one buffer RAM holds on this controller.
    u32 BRAMBufferBytes() const;

    // ---- streaming mass-storage engine ----
    void SD_MassStorageWaitDone();
    void SD_MassStorageLoad(int sectors);
    void SD_MassStorageLoad(bool select);
    void SD_MassStorageSetNumPages(int sectors);
    void TS_MassStorageSetBRAMAddr(u32 byteAddr);
    void TS_MassStorageSetAddrWrapMode(int on);
    int TS_MassStorageGetCurrentBRAMBuffer();
    void TS_Reset();
    void TS_StartOp(AlgorithmTypes::DEV_OP_E op, u32 units, u32 byteAddr, bool mode, bool setCount, bool second);
    void TS_CopyBRAMBuffer(u8* destination, u32 bytes, u32 byteAddr, bool setCount);

    // ---- registers (bus addresses) ----
    BusAddr m_single_port_p;
    BusAddr m_gang_port_p;
    BusAddr m_compare_port_p;
    BusAddr m_NAND_CTRL_REG;       // 32 bit
    BusAddr m_DUT_WDATA_REG[4];    // 16 bit
    BusAddr m_DUT_RDATA_REG[4];    // 16 bit
    BusAddr m_DUT_WSTROBE_REG;     // 16 bit
    BusAddr m_ADDR_MODE_REG;       // 16 bit
    BusAddr m_OSC_FREQ_REG;        // accessed as 16 bit
    BusAddr m_OSC_CTRL_REG;        // 32 bit
    BusAddr m_PIN_CTRL_REG;        // 16 bit
    BusAddr m_MODE_REG;            // 16 bit
    BusAddr m_EXT_PIN_REG;         // 32 bit
    BusAddr m_FPGA_BRAM_p;
    BusAddr m_FPGA_ADDR_RAM_p;
    BusAddr m_FPGA_BRAM3_p;
    BusAddr m_SM_CTRL_REG;
    BusAddr m_SM_COUNT_REG;
    BusAddr m_SM_START_ADDR_REG;
    BusAddr m_SM_SWITCH_MASK_REG[3];
    BusAddr m_SM_PIN_ROUTE_REG;
    BusAddr m_SM_COMP_Q_REG;
    BusAddr m_SM_BITERR_REG;
    BusAddr m_SM_BUSYWAIT_REG;
    BusAddr m_MS_CTRL_REG;
    BusAddr m_MS_REG_224;
    BusAddr m_MS_BYTE_COUNT_REG;
    BusAddr m_MS_REG_230;
    BusAddr m_MS_REG_234;
    BusAddr m_MS_REG_23C;
    BusAddr m_MS_BYTE_COUNT2_REG;
    BusAddr m_MS_REG_248;
    BusAddr m_MS_REG_24C;
    BusAddr m_MS_BRAM_ADDR_REG;
    BusAddr m_TS_PAGE_ADDR_REG;
    u32 m_TS_2ND_BUF_OFFSET;
    u32 m_SM_DATA_MASK;
    u32 m_SM_CTRL_PIN_MASK;
    u32 m_SM_PIN_MODE_FLAGS;
    u32 m_ALE_mask;
    u32 m_CLE_mask;
    u32 m_SM_2ND_BUF_START;
    FlashProgAPI* m_FlashProgAPI_p;
    PIN_NAME_E m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE;
    u16 m_FPGAVersion;
    u8 m_FPGARevision;
    u8 m_TSRevision;
    u8 m_BusWidth;
    bool m_bLegacyMode;
    bool m_bSpeedUp;

private:
    u16 CompareUnits(const u8* buffer, u32 count, bool wide);
    u16 CompareUnitsAllowance(const u8* buffer, u32 count, bool wide, int maxBitErrors, u32* failInfo);
    void WriteUnits(const u8* buffer, u32 count, bool wide);
    u8 EngineTimeoutResult(u32 last, const char* who);
    void PulseSMReset();
    bool MsBusy();
};
