// Device-definition records read only by the standard NAND algorithm: the
// geometry and pin record, the optional die table and OTP description.
#pragma once

#include "nand_types.h"

// The older nine-field record.
struct StdNandParams {
    u32 DevBlocks;
    u32 ImageBlocks;
    u32 PagesPerBlock;
    u32 BlkBadMax;
    u32 MainWords;
    u32 SpareWords;
    u32 AleStyle;
    u32 ReadTimeout;   // read busy polls
    u32 ResetTimeout;  // reset busy polls
};

struct StdNandParamsPins {
    u32 DevBlocks;
    u32 ImageBlocks;
    u32 PagesPerBlock;
    u32 BlkBadMax;
    u32 MainWords;
    u32 SpareWords;
    u32 AleStyle;
    u32 ReadTimeout;
    u32 ResetTimeout;
    PIN_NAME_E PinWE;
    PIN_NAME_E PinOE;
    PIN_NAME_E PinALE;
    PIN_NAME_E PinCLE;
    PIN_NAME_E PinCE;
    PIN_NAME_E PinSE;
    const char* DefaultBBScheme;  // null: the option "Bad block handling type"
    u32 BlockOffset;
    u8 Reserved0;
    u8 WaitStates;
    u8 Reserved2;
    u8 Reserved3;
};

// One record per die.
struct NandDieInfo {
    u32 IdWord;      // the die's second ID word
    u32 PinCE;       // its chip-enable pin
    u32 FirstBlock;
    u32 LastBlock;
    u32 Reserved[4];
};

// One OTP sector: its host sector number and where it lies on the part
// (the block is not translated by the scheme).
struct NAND_OTP_Sector {
    u32 SectorIndex;
    u32 Block;
    u32 Page;
    u32 Column;
};

// The OTP area of a part: how it is entered and its sectors (none on the
// parts defined here).
struct NAND_OTP_Info {
    u32 NumOtpSectors;
    u8 EntryCmdLen;       // at most 14
    u8 EntryCmds[14];
    u8 OtpFlags;          // 0x1: ReadCmd2 after the read address; 0x2: ProgCmd after the data
    u8 ReadCmd2;
    u8 ProgCmd;
    u8 Reserved[2];
    NAND_OTP_Sector* OtpSectors;
};
