// Every scheme linked into this binary: a known unique id, the display name
// the host shows for it, a file name text, a factory, and the full system's
// listing order; and every one of them built, powered up and programmed on
// the small parts.
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BbmTestUtil.h"

namespace {

struct Known {
    int id;
    const char* name;
};
// The full system's registrations, in listing order.
const Known kKnown[] = {
    {0, "None"},
    {1, "Skip Bad Blocks"},
    {53, "Techsonic Mode4 style"},
    {72, "Techsonic Mode5 style"},
    {11, "File System style"},
    {33, "Samsung GBBM2"},
    {28, "Samsung GBBM2_UPCB"},
    {39, "Skip PalmOne"},
    {51, "Voicemate2"},
    {60, "Skip with Specail Bad Block Mark"},
    {16, "Samsung Windows CE style"},
    {21, "1000 Logical Block Skip"},
    {54, "1000 Logical Block Skip 2.0"},
    {65, "Voicemate2"},
    {66, "Skip with Partition style"},
    {6, "Qualcomm MSM6100 style"},
    {26, "Qualcomm Multiple Partition style"},
    {9, "Qualcomm MSM6100 EFS style"},
    {88, "Skip_Inventec"},
    {84, "Skip with DPS"},
    {93, "Palm MultiPartition"},
    {94, "Skip with Required Good Blocks"},
    {116, "Generic Multiple Partition"},
    {114, "X-Loader Skip"},
    {115, "Qualcomm Multiple Partition v2.1"},
    {98, "Skip Bad Blocks for MLC"},
    {95, "GBBM v2.2 for SMD Image Format"},
    {107, "Skip Bad Blocks within PrivateArea"},
    {108, "Monahans BBM"},
    {112, "AMAX GBBM v2.2"},
    {120, "Skip with Partition style"},
    {111, "Samsung PocketMory Filesystem"},
    {76, "Datalight FlashFX Pro 3.0"},
    {105, "Marvell File System"},
    {99, "MTK File Trans format"},
    {127, "PAN No Map style"},
    {129, "NFC MPF"},
    {134, "Skip_MX31"},
    {23, "Thales Navigation Skip"},
    {56, "Qualcomm MSM6280 EFS style"},
    {138, "Skip bad blocks MLC2"},
    {176, "Skip bad blocks MLC4"},
    {186, "Skip bad blocks MLC5"},
    {140, "BBM_ReadBack"},
    {141, "TI X-Loader and FFX3.0"},
    {142, "FlashFX Pro 3.0 with MarvelECC"},
    {149, "Skip with Partition style"},
    {150, "Magellan Navigation large blocks"},
    {43, "Qualcomm MSM EFS Skip"},
    {152, "BBM ICERA"},
    {136, "Infinion Multiple Partitions style"},
    {153, "Multiple Parition Skip for MLC"},
    {139, "Skip bad blocks MLC3"},
    {156, "Mixed style Multiple Partition"},
    {157, "MTK NAND FDM 4.5"},
    {160, "Multi-Partition w NFC an BBT"},
    {77, "Samsung GBBM2.2 For PIA File"},
    {166, "Skip HCC EFFS"},
    {173, "Generic MPF NFC_IMX_ECC & BBT"},
    {174, "Motorola NAND"},
    {146, "EMP File System for SDKR2A"},
    {181, "Skip with Atmel BBM Largepage"},
    {86, "BroadCom XOR Remapping"},
    {177, "Skip_MX51"},
    {197, "Skip_iMX51_2Kpage"},
    {184, "Multiple Partition Uboot"},
    {183, "Skip in Partitions with Table"},
    {190, "Harman Multiple Partition style"},
    {192, "Skip With Monahans ECC"},
    {201, "Monahans with AtmelECC"},
    {206, "Datalight FlashFX Pro 3.3"},
    {203, "Mixed style Multiple Partition"},
    {208, "FlashFX Pro 3.3 with BCM5892"},
    {209, "Block 0 Only"},
    {172, "XSR with ADI solution"},
    {178, "MTK WCT/SE2/CS5 Style"},
    {148, "WSP NAND Training"},
    {210, "Datalight FlashFX Pro 4.1"},
    {212, "FlashFX Pro 4.1 with OMAP"},
    {213, "MTK_MTD_MP"},
    {214, "MTK_MTD_MP"},
    {215, "Skip with Partition V21 style"},
    {217, "Qualcomm Multiple Partition style"},
    {169, "PAN No Map Config style"},
    {220, "Generic MPF NFC BBT ECC"},
    {219, "QMP with Special BB Mark"},
    {182, "NComputing L300 0.4"},
    {222, "Lexmark RBA style"},
    {221, "Harman Multiple Partition V2 style"},
    {225, "Boot Rom"},
    {227, "Skip_SG_BBT"},
    {230, "Monahans with InternalECC"},
    {233, "Monahans with InternalECC V2"},
    {185, "MTK WCT/SE2/CS5 Style V306"},
    {232, "MTK WCT/SE2/CS5 Style V310"},
    {236, "Monahans_FX41_MIX"},
    {237, "Skip MPF BTSS"},
    {231, "QMP with BRCM ECC"},
    {238, "MTK Android Nand Writer 6516"},
    {240, "BBM ICERA 4bit ECC"},
    {242, "Skip With ReedSolomonECC"},
    {243, "Multi bad block scheme multi partition style"},
    {118, "Pantech Bad Block Management"},
    {244, "Skip_SG_BBT_MPF"},
    {218, "HYUNDAI"},
    {247, "Skip BBT"},
    {248, "Monahans with BCH ECC"},
    {251, "Skip BCH24-EC"},
    {249, "Multi bad block scheme multi partition style"},
    {234, "MPF MECC"},
    {254, "Skip with Check image ECC"},
    {257, "MPF IECC"},
    {252, "Generic MPF NFC IMX25 BBT"},
    {250, "HUMAX UBI Style"},
    {259, "Skip with mixed ECC"},
    {261, "Skip ECC BL"},
    {262, "Samsung GBBM2 XSR"},
    {263, "Datalight FlashFX Tera"},
    {266, "QMP v2.1 Enhance"},
    {267, "Skip Avaya"},
    {270, "Generic MPF IMX27 BBT"},
    {275, "RBALGE25"},
    {163, "ADI With HiFFS System"},
    {278, "Skip With 3 ByteECC"},
    {277, "RBALGE14"},
    {279, "Qualcomm V2.1 FlashFXPro 4"},
    {280, "RBALGE22"},
    {281, "Generic MPF NFC IMX28 BBT"},
};


// Every registered scheme built on the three small parts with the least
// options it needs, then powered up and programmed with and without bad
// blocks. A row may name, per part, the error class with which the scheme
// refuses it; a scheme that rewrites pages at one address by design says so.
struct Option {
    std::string name;
    u32 value;
};
struct SchemeRow {
    int id;
    std::vector<Option> options;
    u32 refused[3] = {0, 0, 0};  // error class on X16, Large8, Small8 (0: accepted)
    bool rewrites = false;
    u32 blocks = 32;  // device blocks of each part
    u32 img_blocks = 24;  // image blocks
};
// One partition over the image's blocks with room for a few bad ones; the
// other fifteen unused.
std::vector<Option> OnePartition() {
    std::vector<Option> o;
    for (u32 n = 1; n <= 16; ++n) {
        const std::string base = "QMP Partition " + std::to_string(n) + " ";
        o.push_back({base + "Start", n == 1 ? 0 : 0xFFFFFFFFu});
        o.push_back({base + "End", n == 1 ? 23 : 0xFFFFFFFFu});
        o.push_back({base + "Length", n == 1 ? 18 : 0xFFFFFFFFu});
    }
    return o;
}
const std::vector<Option> kQmp = OnePartition();
// The same with each partition's "Attribute".
std::vector<Option> WithAttributes(std::vector<Option> o) {
    for (u32 n = 1; n <= 16; ++n) o.push_back({"QMP Partition " + std::to_string(n) + " Attribute", 0});
    return o;
}
// One partition in pages: blocks 0 .. 9 (or 19) with 256 pages of data.
const std::vector<Option> kSmp = {{"SMP Partition Number", 1}, {"SMP Partition 1 Start", 0},
                                  {"SMP Partition 1 End", 639}, {"SMP Partition 1 Length", 256}};
// The same partition numbered from 0, with a count and no data offset.
const std::vector<Option> kQmpV21 = {{"QMP Max Partitions", 1}, {"QMP Data Offset", 0},
                                     {"QMP Partition 0 Start", 0}, {"QMP Partition 0 End", 23},
                                     {"QMP Partition 0 Length", 18}};
std::vector<Option> Imp() {
    std::vector<Option> o = kQmp;
    for (Option& x : o) x.name.replace(0, 3, "IMP");
    return o;
}
// Two data partitions over the image's blocks and a table partition at the
// device's top (D = 32).
std::vector<Option> QmpWithTablePartition() {
    std::vector<Option> o = kQmp;
    const u32 parts[3][3] = {{0, 11, 9}, {12, 23, 10}, {24, 31, 4}};
    for (Option& x : o)
        for (u32 n = 1; n <= 3; ++n) {
            const std::string base = "QMP Partition " + std::to_string(n) + " ";
            if (x.name == base + "Start") x.value = parts[n - 1][0];
            if (x.name == base + "End") x.value = parts[n - 1][1];
            if (x.name == base + "Length") x.value = parts[n - 1][2];
        }
    return o;
}
// One partition from block 8, clear of the boot control blocks at blocks 0
// to 7 (their image pages would be checked).
std::vector<Option> QmpFromBlock8() {
    std::vector<Option> o = kQmp;
    for (Option& x : o) {
        if (x.name == "QMP Partition 1 Start") x.value = 8;
        if (x.name == "QMP Partition 1 Length") x.value = 12;
    }
    return o;
}
// kQmp with the partitions' attributes.
std::vector<Option> QmpWithAttributes() {
    std::vector<Option> o = kQmp;
    for (u32 n = 1; n <= 16; ++n) o.push_back({"QMP Partition " + std::to_string(n) + " Attribute", 0});
    return o;
}
// Boot partition 0 .. 3, image file system from 8 placed from device block 8.
const std::vector<Option> kEfs = {{"EFS: Boot/Code Partition Size", 4},
                                  {"EFS: Image Start block", 8},
                                  {"EFS: Device Start block", 8}};
// MTK WCT layout 2: partition 0 over the image blocks, no file system.
const std::vector<Option> kMtkWct = {{"Feature set", 2}, {"Max Partitions", 1}, {"MTK Partition 0 Size", 24},
                                     {"FielSystem Start Block", 0xFFFFFFFFu}};
// The MTK file-transfer layouts with every partition unused: no file
// system, the whole device skipped from block 0.
std::vector<Option> MtkFileTransOptions(bool fdm45) {
    std::vector<Option> o;
    for (u32 n = 1; n <= 16; ++n) {
        const std::string base = "MTK Partition " + std::to_string(n) + " ";
        o.push_back({base + "Start", 0xFFFFFFFFu});
        o.push_back({base + "Size", 0});
        o.push_back({base + "CodeFlag", 0});
        o.push_back({base + (fdm45 ? "MRFlag" : "MFlag"), 0});
        if (fdm45) o.push_back({base + "Max blocks", 0});
    }
    if (fdm45) {
        o.push_back({"Version", 2});
        o.push_back({"Feature set", 1});
    }
    return o;
}
// Nine partitions back to back: eight of two blocks with one block's data,
// the last from block 16 to 27 with six.
std::vector<Option> NineContiguous() {
    std::vector<Option> o;
    for (u32 n = 1; n <= 9; ++n) {
        const std::string base = "QMP Partition " + std::to_string(n) + " ";
        o.push_back({base + "Start", 2 * (n - 1)});
        o.push_back({base + "End", n < 9 ? 2 * n - 1 : 27u});
        o.push_back({base + "Length", n < 9 ? 1u : 6u});
    }
    return o;
}
// The XSR area model of a 32-block part: user area from block 1, unlocked
// area from 8, RBA 24 .. 31; with all 31 numbered partitions, so that no
// option is missing.
std::vector<Option> XsrPartitions() {
    std::vector<Option> o = {{"Unlocked area: Start block", 8}, {"RBA area: Start block", 24},
                             {"RBA area: Number of blocks", 8}, {"UBA area: Start block", 1},
                             {"Partition Table Format start size", 0}};
    for (u32 n = 1; n <= 31; ++n) {
        const std::string base = "Partition " + std::to_string(n) + " ";
        o.push_back({base + "ID", n});
        o.push_back({base + "Attribute", 0});
        o.push_back({base + "Start", n - 1});
        o.push_back({base + "Length", 1});
    }
    return o;
}
std::vector<Option> WithOption(std::vector<Option> o, Option extra) {
    o.push_back(extra);
    return o;
}
// The same area with no partition entry and the EPIA values.
const std::vector<Option> kGbbm22 = {{"Unlocked area: Start block", 8}, {"RBA area: Start block", 24},
                                     {"RBA area: Number of blocks", 8}, {"UBA area: Start block", 1},
                                     {"NumOfPartEntry", 0}, {"EPIAID", 1}, {"EPIASize", 2}};
// The seven PocketMory partitions of one bank of 32 blocks: TOC 2 .. 5,
// pairs 6 .. 11, replaced 12 .. 15 and 22 .. 31, context 16 .. 17, reserve
// 18 .. 21.
std::vector<Option> PocketMoryBank() {
    const u32 parts[7][3] = {{0, 1, 1}, {2, 5, 2}, {6, 11, 4}, {12, 15, 2}, {16, 17, 1}, {18, 21, 0}, {22, 31, 6}};
    std::vector<Option> o;
    for (u32 n = 1; n <= 7; ++n) {
        const std::string base = "PocketMory " + std::to_string(n) + " ";
        o.push_back({base + "Start", parts[n - 1][0]});
        o.push_back({base + "End", parts[n - 1][1]});
        o.push_back({base + "Length", parts[n - 1][2]});
        o.push_back({base + "Option", 0});
    }
    return o;
}
const SchemeRow kRows[] = {
    {0, {}},
    {1, {}},
    {53, {}},
    {72, {}},
    {11, {}},
    {33, {{"Unlocked area: Start block", 8}, {"RBA area: Start block", 24},
          {"RBA area: Number of blocks", 8}, {"UBA area: Start block", 1},
          {"OS: Start block", 2}, {"OS: Number of blocks", 2}},
     {0, ERR_ALGO_UNSUPPORTED, 0}},
    {39, {}},
    {77, XsrPartitions()},
    {95, kGbbm22},
    {112, kGbbm22},
    {28, {{"Unlocked area: Start block", 8}, {"RBA area: Start block", 24},
          {"RBA area: Number of blocks", 8}, {"UBA area: Start block", 1},
          {"OS: Start block", 2}, {"OS: Number of blocks", 2}, {"LPCB location in image file", 0}}},
    {172, WithOption(XsrPartitions(), {"BootCode SizeBlock", 3})},
    {262, XsrPartitions(), {0, ERR_ALGO_UNSUPPORTED, 0}},
    {66, kSmp},
    {120, kSmp},
    {149, kSmp},
    {215, kSmp},
    {153, kQmp},
    {190, kQmp},
    {217, kQmp},
    {221, kQmp},
    {257, kQmp},
    {259, kQmp},
    // 128 KiB blocks remap inside a device of 1024 blocks; the 16 KiB blocks
    // of the small part would be remapped beyond it.
    {86, kQmp, {0, 0, ERR_ALGO_UNSUPPORTED}, false, 1024},
    {6, {}},
    {26, kQmp},
    {116, kQmp},
    {114, kQmp},
    // Large pages only.
    {108, {{"MON: Number of Reserved blocks", 4}}, {0, 0, ERR_ALGO_FAIL}},
    // 256 blocks: the reserve at the device's end holds both block-map
    // copies and the bad blocks.
    {76, {}, {}, false, 256},
    // 256 blocks: the dBBM reserved area at the device's end holds the two
    // header blocks and the replacements.
    {206, {}, {}, false, 256},
    {208, {}, {}, false, 256},
    {263, {{"ECC store from", 8}}, {}, false, 256},
    {210, {}, {}, false, 256},
    {212, {}, {}, false, 256},
    // The MarvelECC codes need 64 spare bytes on 2048-byte pages.
    {142, {}, {0, 0, ERR_ALGO_UNSUPPORTED}, false, 256},
    // Two boot images with their paddings before the file system.
    {141, {{"TI Parition: 1st Image Start Block", 0}, {"TI Partition: 2nd Image Start Block", 6},
           {"TI Partition: FS Image Start Block", 12}, {"TI Partition: 1st Image Code Size (blocks)", 4},
           {"TI Partition: 2nd Image Code Size (blocks)", 4}}},
    {129, kQmp},
    // The generated image stops short of the boot structure's block.
    {134, {}, {ERR_ALGO_UNSUPPORTED, ERR_ALGO_UNSUPPORTED, ERR_ALGO_UNSUPPORTED}},
    // 4096 + 224-byte pages only.
    {177, {}, {ERR_OUT_OF_RANGE, ERR_OUT_OF_RANGE, ERR_OUT_OF_RANGE}},
    // One partition in bytes: blocks 0 .. 19 with 16 blocks of data on the
    // large pages, which the tables need; on 512-byte pages the same bytes
    // end beyond the device.
    {197, {{"SMP Partition Number", 1}, {"SMP Partition 1 Start", 0},
           {"SMP Partition 1 End", 20 * 131072 - 1}, {"SMP Partition 1 Length", 16 * 131072}},
     {0, 0, ERR_ALGO_FAIL}},
    // The table pages need 4096 main bytes.
    {183, {}, {ERR_ALGO_UNSUPPORTED, ERR_ALGO_UNSUPPORTED, ERR_ALGO_UNSUPPORTED}},
    {156, kQmp},
    {181, {}},
    {201, {{"MON: Number of Reserved blocks", 4}}, {0, 0, ERR_ALGO_FAIL}},
    {219, kQmp},
    {231, kQmp},
    {234, kQmp},
    {278, {}},
    {115, kQmpV21},
    {266, kQmpV21},
    {182, kQmpV21},
    {9, kEfs},
    {56, kEfs},
    {43, kEfs},
    {105, kQmp},
    {136, Imp()},
    {98, {}},
    {138, {}},
    {176, {}},
    {186, {}},
    {139, {}},
    {23, {}},
    {192, {}},
    {251, {}},
    {60, {{"Bad Block Marker Offset", 2}}},
    // 8-bit parts only.
    {150, {}, {ERR_ALGO_FAIL, 0, 0}},
    // 64 spare words per page only.
    {88, {}, {ERR_ALGO_FAIL, 0, ERR_ALGO_FAIL}},
    {94, {{"Required good block area: Start block", 0}, {"Required good block area: Number of blocks", 0}},
     {ERR_ALGO_FAIL, 0, ERR_ALGO_FAIL}},
    {107, {{"Blocks of Private Area", 8}}, {ERR_ALGO_FAIL, 0, ERR_ALGO_FAIL}},
    // 8-bit parts with 2048 + 64-byte pages only.
    {84, {}, {ERR_ALGO_FAIL, 0, ERR_ALGO_FAIL}},
    {203, {}},
    // In place, in place by pairs, skipping.
    {243, {{"ALG_MBBS: Partition 0 Start", 0}, {"ALG_MBBS: Partition 0 Length", 4},
           {"ALG_MBBS: Partition 0 Size", 8}, {"ALG_MBBS: Partition 1 Start", 8},
           {"ALG_MBBS: Partition 1 Length", 4}, {"ALG_MBBS: Partition 1 Size", 8},
           {"ALG_MBBS: Partition 2 Start", 16}, {"ALG_MBBS: Partition 2 Length", 6},
           {"ALG_MBBS: Partition 2 Size", 8}}},
    // The re-mark byte at the default position lies beyond a 528-byte page.
    {238, {}, {0, 0, ERR_ALGO_FAIL}},
    {242, {}},
    {173, kQmp},
    {270, kQmp},
    // The table page needs the four sectors of a 2112-byte page.
    {220, kQmp, {0, 0, ERR_ALGO_UNSUPPORTED}},
    // The table page and the page check need 2112-byte pages.
    {184, kQmp, {0, 0, ERR_ALGO_UNSUPPORTED}},
    {160, kQmp},
    {252, QmpWithTablePartition()},
    // The boot control blocks need pages of 1036 bytes.
    {281, QmpFromBlock8(), {0, 0, ERR_ALGO_UNSUPPORTED}},
    // Main areas of 2048 bytes only: boot partition 0 .. 5 in groups of 3,
    // partition 1 skipped from block 6, the table at the device's top.
    {249, {{"ALG_MBBS: Partition 0 Start", 0}, {"ALG_MBBS: Partition 0 Length", 3},
           {"ALG_MBBS: Partition 0 Size", 6}, {"ALG_MBBS: Partition 1 Start", 6},
           {"ALG_MBBS: Partition 1 Length", 12}, {"ALG_MBBS: Partition 1 Size", 18}},
     {0, 0, ERR_ALGO_FAIL}},
    // Main areas of 2048 words only.
    {227, {}, {ERR_ALGO_FAIL, 0, ERR_ALGO_FAIL}},
    {244, QmpWithAttributes(), {ERR_ALGO_FAIL, 0, ERR_ALGO_FAIL}},
    // Zone skip needs a whole zone of 1024 blocks.
    {21, {}, {ERR_ALGO_FAIL, ERR_ALGO_FAIL, ERR_ALGO_FAIL}},
    {54, {}, {ERR_ALGO_FAIL, ERR_ALGO_FAIL, ERR_ALGO_FAIL}},
    {254, {}},
    {209, {}},
    // Boot code 0 .. 7 and tokens 8 .. 15, two reserve blocks each.
    {93, {{"PMP: BootCode Parition MaxBB", 2}, {"PMP: Tokens Parition MaxBB", 2},
          {"PMP: Tokens Parition Physical Block starts", 8},
          {"PMP: OS Image Parition Physical Block starts", 16}}},
    // One partition from block 0 with 20 blocks' data on the large pages.
    {213, {{"Partition 0 Physical Start", 0}, {"Partition 0 Data Size", 20 * 131072}}},
    {140, {}},
    {146, {}},
    // The list page needs 2060 bytes per page.
    {166, {}, {0, 0, ERR_ALGO_UNSUPPORTED}},
    {222, {{"Lex: Manufactory ID", 0xEC}, {"Lex: Device ID", 0xDA}, {"Lex: Number of Reserved blocks", 4}}},
    // The image fills the device; the table pages' codes need 40 + 3 bytes
    // per sector of spare area.
    {174, {}, {0, 0, ERR_ALGO_UNSUPPORTED}, false, 32, 32},
    {152, {}},
    {240, {}},
    {247, {}},
    // The table and status pages need 2112-byte pages.
    {237, WithAttributes(kQmp), {0, 0, ERR_ALGO_UNSUPPORTED}},
    {261, kQmp},
    // The generated image's block 0 is no partition header.
    {250, {}, {ERR_ALGO_UNSUPPORTED, ERR_ALGO_UNSUPPORTED, ERR_ALGO_UNSUPPORTED}},
    {230, {{"MON: Number of Reserved blocks", 4}}, {0, 0, ERR_ALGO_FAIL}},
    {233, {{"MON: Number of Reserved blocks", 4}}, {0, 0, ERR_ALGO_FAIL}},
    {248, {{"MON: Number of Reserved blocks", 4}}, {0, 0, ERR_ALGO_FAIL}},
    {225, {{"RBA area: Number of blocks", 4}}, {0, 0, ERR_ALGO_FAIL}},
    // Fixed layouts of 1985 (3969) blocks and more.
    {275, {}, {ERR_ALGO_FAIL, ERR_ALGO_FAIL, ERR_ALGO_FAIL}},
    {280, {}, {ERR_ALGO_FAIL, ERR_ALGO_FAIL, ERR_ALGO_FAIL}},
    // A reserve of 20 blocks per 1024.
    {218, {}, {ERR_ALGO_FAIL, ERR_ALGO_FAIL, ERR_ALGO_FAIL}},
    // The reserve and its two map blocks at the device end.
    {214, {}},
    // 16-bit parts only; the image reaches the table block below the reserve.
    {16, {}, {0, ERR_ALGO_UNSUPPORTED, ERR_ALGO_UNSUPPORTED}, false, 32, 28},
    // A boot area of 1024 (512) blocks on the small (large) pages; no row
    // for 1024-word pages.
    {127, {}, {ERR_OUT_OF_RANGE, 0, 0}, false, 1024},
    {169, {}, {ERR_OUT_OF_RANGE, 0, 0}, false, 1024},
    // A whole-device image with its table blocks at the end.
    {148, {{"Bad Block Table Size", 8}, {"Bit Mask Table Size", 8}}, {}, false, 32, 32},
    // Composites: 2048-byte pages only; scheme 210 behind the front part
    // needs a device of a few hundred blocks for its reserve.
    {236, {{"MON: Number of Reserved blocks", 4}}, {0, 0, ERR_ALGO_FAIL}, false, 256},
    {279, {{"QMP Max Partitions", 2}, {"QMP Data Offset", 0}, {"QMP Partition 0 Start", 0},
           {"QMP Partition 0 End", 3}, {"QMP Partition 0 Length", 2}, {"QMP Partition 1 Start", 4},
           {"QMP Partition 1 End", 255}, {"QMP Partition 1 Length", 20}},
     {0, 0, ERR_ALGO_FAIL}, false, 256},
    // An eight-block boot partition, the RBA of "BB: max allowed" + 2 blocks.
    {163, {{"HiFFS Version", 0}, {"BootCode SizeBlock", 3}}},
    // One code partition over the image, no file system.
    {178, kMtkWct},
    {185, kMtkWct},
    // The boot page of block 0 rebuilt per socket.
    {99, MtkFileTransOptions(false)},
    {157, MtkFileTransOptions(true)},
    // The generated image's block 0 holds no IM file header.
    {232, {}, {ERR_ALGO_FAIL, ERR_ALGO_FAIL, ERR_ALGO_FAIL}},
    // A fixed reserve from block 960.
    {277, {}, {ERR_ALGO_FAIL, ERR_ALGO_FAIL, ERR_ALGO_FAIL}},
    // 2048 + 64-byte pages on 2048 blocks and more only.
    {118, {}, {ERR_ALGO_UNSUPPORTED, ERR_ALGO_UNSUPPORTED, ERR_ALGO_UNSUPPORTED}},
    // The directory page needs 2048 + 64 bytes.
    {267, NineContiguous(), {0, 0, ERR_ALGO_UNSUPPORTED}},
    // Regions of 398 blocks at the device end.
    {51, {}, {ERR_ALGO_UNSUPPORTED, ERR_ALGO_UNSUPPORTED, ERR_ALGO_UNSUPPORTED}},
    {65, {{"Voicemate2 - language cnt", 4}}, {ERR_ALGO_UNSUPPORTED, ERR_ALGO_UNSUPPORTED, ERR_ALGO_UNSUPPORTED}},
    // The context page needs a main area of 2012 bytes, the flag page
    // blocks of 127 pages and more.
    {111, PocketMoryBank(), {ERR_ALGO_UNSUPPORTED, ERR_ALGO_UNSUPPORTED, ERR_ALGO_UNSUPPORTED}},
};

const SchemeRow* RowOf(int id) {
    for (const SchemeRow& r : kRows)
        if (r.id == id) return &r;
    return nullptr;
}

// A few bad blocks on every DUT, none where a scheme keeps its own data at
// the device's start.
const BadLists kFewBad = {{{7}, {5, 9}, {13}, {6, 20}}};

class AllSchemes : public BbmTest {
protected:
    // One scheme on one part: built, powered up and programmed, then
    // destroyed; or refused with the row's class for that part.
    void RunOne(const SchemeRow& row, const SchemeGeometry& geo, size_t g, bool withBad) {
        const size_t memBefore = host.HostMemOutstanding();
        const size_t errorsBefore = host.errors.size();
        {
            SchemeFixture fx(host, geo);
            std::array<SchemeFixture::Socket, MAX_SOCKET_NUM> got;
            try {
                // The host holds the image before the job starts.
                fx.MakeImage();
                fx.Build((u32)row.id);
                EXPECT_FALSE(fx.PowerUp(withBad ? kFewBad : BadLists{}));
                got = fx.ProgramAll();
            } catch (const HostError& e) {
                EXPECT_EQ(row.refused[g], e.errClass) << e.file << ":" << e.line << " " << e.msg;
                fx.Destroy();
                EXPECT_EQ(memBefore, host.HostMemOutstanding()) << "host memory kept after a refusal";
                return;
            }
            EXPECT_EQ(0u, row.refused[g]) << "accepted";
            EXPECT_EQ(errorsBefore, host.errors.size());
            size_t pages = 0;
            for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
                EXPECT_TRUE(got[d].out_of_range.empty()) << "DUT " << d + 1;
                EXPECT_TRUE(row.rewrites || got[d].rewrites.empty()) << "DUT " << d + 1;
                for (const auto& pg : got[d].pages) {
                    EXPECT_LT(pg.first.first, geo.dev_blocks) << "DUT " << d + 1;
                    EXPECT_LT(pg.first.second, geo.pages_per_block) << "DUT " << d + 1;
                }
                pages += got[d].pages.size();
            }
            EXPECT_GT(pages, 0u);
            fx.Destroy();
        }
        EXPECT_EQ(memBefore, host.HostMemOutstanding()) << "host memory kept after Destroy";
    }
};

TEST_F(AllSchemes, EveryRegistrationIsKnownAndInListingOrder) {
    std::map<int, int> rank;
    for (int i = 0; i < (int)(sizeof kKnown / sizeof kKnown[0]); ++i) rank[kKnown[i].id] = i;
    ASSERT_EQ(128u, rank.size());

    int last = -1;
    std::map<int, int> seen;
    for (int i = 0; i < BadBlockMgr::NumBBSchemes(); ++i) {
        int id = -1;
        const char* name = nullptr;
        const char* file = nullptr;
        ASSERT_TRUE(BadBlockMgr::BBSchemeAt(i, &id, &name, &file)) << i;
        SCOPED_TRACE(testing::Message() << "id " << id);
        ASSERT_EQ(1u, rank.count(id)) << "unknown id";
        EXPECT_EQ(0u, seen.count(id)) << "registered twice";
        seen[id] = i;
        EXPECT_STREQ(kKnown[rank[id]].name, name);
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(0, std::strncmp(file, "..\\", 3)) << file;
        EXPECT_GT(rank[id], last);
        last = rank[id];
        BadBlockMgr::BB_QUERY_FP q = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(id, &q));
        void* ctr = nullptr;
        EXPECT_TRUE(q(BBQ_SCHEME_CTR, &ctr));
        EXPECT_NE(nullptr, ctr);
    }
    for (int id : {0, 1, 6, 181, 278}) EXPECT_EQ(1u, seen.count(id)) << id;
}


// Nothing lands outside the device, no page arrives twice at one address
// unless the scheme means it, and every block of host memory is given back.
TEST_F(AllSchemes, EveryRegisteredSchemeBuildsPowersUpAndPrograms) {
    std::map<int, int> known;
    for (const Known& k : kKnown) known[k.id] = 1;
    std::map<int, int> done;
    for (int i = 0; i < BadBlockMgr::NumBBSchemes(); ++i) {
        int id = -1;
        ASSERT_TRUE(BadBlockMgr::BBSchemeAt(i, &id, nullptr, nullptr));
        // Registrations a test adds itself are not the system's schemes.
        if (!known.count(id) || done.count(id)) continue;
        done[id] = 1;
        const SchemeRow* row = RowOf(id);
        if (!row) {
            ADD_FAILURE() << "scheme " << id << " has no row";
            continue;
        }
        const std::vector<SchemeGeometry> geos = SchemeGeometries::All(row->blocks, row->img_blocks);
        for (size_t g = 0; g < geos.size(); ++g) {
            for (const bool withBad : {false, true}) {
                SCOPED_TRACE(testing::Message() << "scheme " << id << " on " << geos[g].name
                                                << (withBad ? " with bad blocks" : ""));
                for (const Option& o : row->options) host.SetOption(o.name, o.value);
                RunOne(*row, geos[g], g, withBad);
                for (const Option& o : row->options) host.ClearOption(o.name);
            }
        }
    }
    EXPECT_EQ(1u, done.count(1));
}

}  // namespace
