// What the schemes of the XSR/GBBM2 family share as a scheme: the area model
// (user block area, locked and unlocked areas, the reserved block area at the
// end of the device) read from its options and checked at Initialize, the
// special blocks taken from both ends of the RBA per socket, the translation
// of the user blocks around the RBA and through each socket's replacements,
// and the page buffers taken from the heap.
//
// Each scheme decides its special-block count, which geometries its pages
// fit, what it builds into its buffers and which page receives which buffer.
#pragma once

#include <initializer_list>

#include "bbm/BadBlockMgr.h"
#include "bbm/HeapArray.h"
#include "bbm_schemes/common/XsrPcbFormat.h"

class XsrScheme : public BadBlockMgr {
public:
    // numBottom special blocks from the RBA start upward, numTop from the
    // last device block downward (2 + 1 or 4 + 2).
    XsrScheme(BB_SCHEME_CTOR_ARGS, u32 numBottom, u32 numTop);

    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override;

    // Builds every socket's control pages; nonzero when the host said to
    // stop after a socket failure.
    virtual int PCBBufferGenerate() = 0;
    // Chooses the special blocks and the replacement of every listed bad
    // block, for all four sockets ("RBA table overflow" when the two ends
    // meet).
    virtual int CalculateReplacementBlks();

    // Spare values of a built buffer on a 512-byte page with a 16-byte
    // spare: the code over the page and, by buffer kind, a page address.
    void SetSpareAreaValues(u8* page, u8* spare, u32 special_block);

    u32 NumSpecial() const { return m_numBottom + m_numTop; }
    // Special block i (bottom ones ascending, then top ones descending) of
    // socket d.
    u32 SpecialBlock(u32 i, int d) const { return m_special[i][d]; }

protected:
    static constexpr u32 kMaxSpecial = 6;
    static constexpr u32 kMaxHeapPages = 32;

    // The file text this scheme's error reports carry.
    virtual const char* ReportFile() const = 0;
    // Called after each socket's allocation (a scheme's debug line).
    virtual void AfterSocketAllocated(int /*dut*/) {}

    // The page geometries a scheme's pages fit: 512-byte pages with a
    // 16-byte spare on an 8-bit bus, 512-word pages on a 16-bit bus (with at
    // least smallX16Spare spare bytes), 1024-word pages on a 16-bit bus with
    // a 64-byte spare, and with largeX8 2048-byte pages on an 8-bit bus with
    // a 64-byte spare.
    struct GeometryRule {
        bool largeX8;
        u32 smallX16Spare;
    };

    // The first part of Initialize, before the base Initialize: "Unlocked
    // area: Start block" and the RBA length, which must hold the special
    // blocks and lie inside the device; m_blk_bad_max becomes the blocks
    // the RBA has left for replacements; then the geometry.
    void ReadRbaLength(const GeometryRule& rule);
    // "RBA area: Start block", "RBA area: Number of blocks" with their
    // line, and with readUba "UBA area: Start block" with its line.
    void ReadRbaAndUba(bool readUba);
    // m_UnlockedAreaStartBlk from ReadRbaLength, with its line.
    void PostUnlockedLine();
    // The area checks in their order, then the user-block count.
    void CheckAreas();
    // Selects logical blocks from .. to - 1 for program and erase, then one
    // commit.
    void SelectBlocks(u32 from, u32 to);

    // The partition table from the numbered options "Partition n ID",
    // "... Attribute", "... Start", "... Length", n = 1 .. 31 in that order:
    // the first option the host does not know (its error report made and
    // recorded) ends the list, the partitions read whole are counted. With
    // lineEach a debug line shows each partition read.
    void InitializePartInfo(bool lineEach);
    // "NumOfPartEntry" (at most 31) and the four options of each of its
    // entries, all required.
    void ReadNumberedPartitions();
    // The entries of the first num partitions read; with "Partition Table
    // Format start size" nonzero (read for each entry) start and length are
    // byte counts turned into blocks of main-area bytes.
    void BuildPartEntries(u32 num, Xsr::PartEntry* out);
    // Entries of the partition page: one more than the partitions read with
    // a nonzero start, never more than the partitions read.
    u32 PartitionsWithStart() const;

    // Physical block p of the user area on every socket, or its socket's
    // replacement.
    void TranslateUser(u64 p, u32* physical);
    // The checks of a page request: a user block's page is the image's
    // (false); else true with the special block's index in i.
    bool SpecialPageIndex(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info, u32& i);
    // The special blocks of index i on every socket; class 40 beyond them.
    void TranslateSpecial(u32 i, u32* physical);

    // A heap page buffer of m_PCBPageBytes bytes filled with 0xFF; given
    // back with the scheme.
    u8* TakePage();
    // The per-socket scratch pages and the shared 0xFF page.
    void TakeScratchPages();
    // m_PCBPageBytes from the geometry; a page of each kind per socket (in
    // kind order per socket), then the scratch pages and the 0xFF page.
    void TakeSocketPages(std::initializer_list<u8**> kinds);
    // A socket listing more than `limit` bad blocks, more than its maps
    // carry: failed with the map-size text, the buffers given cleared so
    // that nothing of an earlier set of devices reaches it. True when
    // failed; stop becomes 1 when the host said to stop.
    bool MapTooSmall(int d, u32 limit, std::initializer_list<u8*> clear, int& stop);
    // The debug line of the six-special schemes after a socket's
    // allocation.
    void PostFirstBlocksLine(int dut, u32 firstUpcb, u32 firstLpcb);
    // Spare values of one built buffer by the page geometry, then the pair
    // swap that a 16-bit device may need.
    void FinishBuffer(u8* buf, u32 special_block);
    // The spare values of a 512-word page of a 16-bit bus (default: marks
    // at bytes 5 and 21) and of a large page (default: the marks of bytes
    // 0-7).
    virtual void SpareSmallX16(u8* page, u8* spare, u32 special_block);
    virtual void SpareLarge(u8* page, u8* spare, u32 special_block);
    // Pair swap of a finished buffer on a 16-bit device, by host setting 8.
    void SwapIfWanted(u8* buf);
    // Spare values of a built buffer on a 512-word page of a 16-bit bus:
    // bytes 5 and 21 carry the mark FE.
    void SetSpareSmallX16(u8* spare);
    // The page geometry's class 552 reports for a page size the schemes
    // do not build (256 main words, others).
    [[noreturn]] void UnsupportedPageSize();

    u8 m_bus_width;
    u32 m_usRBAStartNo;
    u32 m_usRBABlkAmount;
    u32 m_usUBAStartNo;
    u32 m_UnlockedAreaStartBlk;
    u32 m_ImgUserBlks;
    u32 m_PCBPageBytes;
    u32 m_numBottom, m_numTop;
    // Bad blocks below this get no replacement (a boot area).
    u32 m_noReplaceBelow;
    u32 m_special[kMaxSpecial][MAX_SOCKET_NUM];
    u8* m_pScratch[MAX_SOCKET_NUM];
    u8* m_pFFPage;
    // Partition n at index n - 1; m_partCount partitions read.
    u32 m_dwDevicePartitionID[Xsr::kMaxPartEntries];
    u32 m_dwDevicePartitionAttribute[Xsr::kMaxPartEntries];
    u32 m_dwDevicePartitionStart[Xsr::kMaxPartEntries];
    u32 m_dwDevicePartitionLength[Xsr::kMaxPartEntries];
    u32 m_partCount;

private:
    void CheckGeometry(const GeometryRule& rule);

    u32 m_unlockedOption;
    HeapArray<u8> m_heapPages[kMaxHeapPages];  // the pages TakePage gave
    u32 m_numHeapPages;
};
