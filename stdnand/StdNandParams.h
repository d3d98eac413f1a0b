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

// An OTP area of the part (none on the parts defined here).
struct NAND_OTP_Info {
    u32 EnterCmd;
    u32 ExitCmd;
    u32 FirstPage;
    u32 NumPages;
    u32 Reserved[4];
};
