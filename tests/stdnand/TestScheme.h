// A scheme for the algorithm's tests (registered under an id no real scheme
// uses): "Skip Bad Blocks" with every answer the algorithm asks of a scheme
// made settable, so each test can put the algorithm in the case it needs.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "bbm/BBMgr_Skip.h"

constexpr u32 kTestSchemeId = 0x7F00;

struct TestSchemeConfig {
    int style = BBMARK_DEFAULT;            // BB_QueryStyle
    bool tableInfoOk = false;              // BB_GetBadBlockInfo answer (styles 1, 2)
    int tablePages = 1;                    // table pages (style 2): block 0, page 0..
    int checkPages = 1;                    // page-check pages per block (style 1): page 0..
    bool hasSpecialMark = false;
    u16* specialMark = nullptr;            // GetSpecialBBmark (may be null)
    u32 markOffset = 0;                    // GetBadBlockMarkOffset
    u32 onChipEccMask = 0;                 // QueryExpOnChipECCState for every block
    bool perDut = false;                   // deliver image pages per DUT
    int nullDut = -1;                      // with perDut: this DUT gets no page
    int perDutOnlyPage = -1;               // with perDut: only this page of each block is per DUT
    bool perDutOwnData = false;            // with perDut: the scheme's own pattern, not image data
    bool eraseBeforeFill = false;
    int fillWithZeros = 0;
    // Translation overrides: logical block -> four physical blocks.
    std::map<u32, std::vector<u32>> translate;
    bool throwInInitialize = false;
    bool bbmErase = false;                 // NeedBBMStyleErase
    bool disturbBlankCheck = false;        // BBMDisturbBlankCheck
    // Pre-program list: logical block and the physical block on every DUT.
    std::vector<std::pair<u32, u32>> preProg;
    // Blocks the scheme asks to be marked bad (GetBlocksToMarkBad): its
    // answer, the blocks per DUT, the pages to write and their fill byte.
    int markBadResult = 2;
    std::vector<u32> markBad[4];
    int markPages = 0;
    u8 markFill = 0xFF;
    // Recorded by the scheme.
    std::vector<std::vector<u16>> tableRead[4];  // pages read in style 2, per DUT
    std::map<int, std::vector<u16>> checkResults;  // block -> per-word results (style 1)
    int initializeCalls = 0;
    // What the algorithm told the scheme of the bad blocks, in call order
    // ("ReportBadBlock <DUT mask> <block>" for each bad block).
    std::vector<std::string> notices;
};

TestSchemeConfig& TestScheme();
