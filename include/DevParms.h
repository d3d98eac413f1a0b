// Device-definition records: the parameter record handed to the host, the pin
// table, the sector table and the 64-bit forms. They are compiled into the
// module as static tables by each device definition.
#pragma once

#include <cstddef>

#include "nand_types.h"

// Device parameter record. Its 84-byte layout is fixed because the host reads
// it through GetDevParms; on the target the fields are big-endian words.
struct DEVPARMS {
    u32 HostWord00;      // 0x00 read by the host only
    u32 DeviceCode;      // 0x04 part code of the programmer's device list
    u16 HostHalf08;      // 0x08 host only
    u16 IdWord1;         // 0x0A first ID word (manufacturer)
    u16 IdWord2;         // 0x0C second ID word (device); rewritten per die
    u8 DataWidth;        // 0x0E bus width in bits, 8 or 16
    u8 Pad0F;            // 0x0F padding
    u32 DevSizeWords;    // 0x10 device size in words
    u32 NumSectors;      // 0x14 entries of DEVSECTORS
    u16 NumPins;         // 0x18 entries of DEVPINS
    u16 Supply1Level;    // 0x1A level for Supply1Set
    u16 Supply2Level;    // 0x1C level for Supply2Set
    u16 Supply3Level;    // 0x1E level for Supply3Set
    u32 HostWord20;      // 0x20 host only
    u32 EraseBusyPolls;  // 0x24 status polls after an erase
    u32 ProgBusyPolls;   // 0x28 status polls after a page program
    u32 HostWord2C;      // 0x2C host only
    u32 BBMarkPos;       // 0x30 bit 15 set: bits 0-14 give the mark offset
    u32 PageBusFlags;    // 0x34 bus and page options
    u32 TimingFlags;     // 0x38 reset and timing options
    u32 DieModeFlags;    // 0x3C die and mode options
    u32 HostWords40[5];  // 0x40 host only
};
static_assert(sizeof(DEVPARMS) == 84, "DEVPARMS is 84 bytes");
static_assert(offsetof(DEVPARMS, IdWord1) == 0x0A && offsetof(DEVPARMS, DataWidth) == 0x0E &&
                  offsetof(DEVPARMS, DevSizeWords) == 0x10 && offsetof(DEVPARMS, NumPins) == 0x18 &&
                  offsetof(DEVPARMS, Supply3Level) == 0x1E && offsetof(DEVPARMS, BBMarkPos) == 0x30 &&
                  offsetof(DEVPARMS, DieModeFlags) == 0x3C && offsetof(DEVPARMS, HostWords40) == 0x40,
              "DEVPARMS field offsets");

// Pin types of DEVPINS.
enum DEV_PIN_TYPE_E : u32 {
    PIN_TYPE_UNCONNECTED = 0,
    PIN_TYPE_CONTROL = 1,
    PIN_TYPE_DATA = 4,
    PIN_TYPE_SUPPLY = 10,
    PIN_TYPE_GROUND = 11,
};

// One record per ball of the package.
struct DEVPINS {
    u32 PinName;  // PIN_NAME_E code
    u32 PinType;  // DEV_PIN_TYPE_E
};

// One record per sector (block), word addresses, end inclusive.
struct DEVSECTORS {
    u32 StartAddr;
    u32 EndAddr;
};

// 64-bit sector groups: NumSectors sectors of SectorWords words each,
// starting at word address StartAddr.
struct DEVSECTORGROUPS {
    u64 StartAddr;
    u64 SectorWords;
    u32 NumSectors;
};

// 64-bit device parameters: the device size that does not fit DEVPARMS.
struct DEVPARMS_64 {
    u64 DevSizeWords;
    u32 NumSectorGroups;
};
