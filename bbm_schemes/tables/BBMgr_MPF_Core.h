// The multiple-partition core of the partition schemes that keep a two-bit
// bad-block table page: up to 16 partitions from the options
// "QMP Partition N Start" / "End" / "Length", skipping of each socket's bad
// blocks inside each partition, the table partition (the last used one)
// that carries the table blocks (logical D-1 main copy, D-2 mirror), and the
// read-back of BBT pages from page 0 of the last four blocks during
// bad-block detection.
//
// Each scheme built on it supplies its page building, its code and its
// texts; the core does the bookkeeping that they share, the partition and
// map printouts and the diagnostics of the read-back. The table page is
// read in the interleaved sector layout with the signature at byte 512,
// or, for a scheme that says so, linearly with the signature after the
// table bytes. A scheme's
// Initialize calls, in its order: MpfAllocBuffers, MpfReadPartitions (with
// m_TablePart set first), MpfSelectBlocks (or its own selection),
// MpfAllocMaps. Its BadBlocksReadNotify calls MapBlocks after the base
// checks. The virtual hooks change the partition check, the table
// partition's placement and the read-back's diagnostics and table-block
// handling.
#pragma once

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm_schemes/common/DutPageBuffers.h"
#include "bbm_schemes/common/PartitionCore.h"

class BBMgr_MPF_Core : public BBMgr_Qualcomm {
public:
    enum : u32 { MPF_MAX_PARTS = 16, MPF_UNUSED = 0xFFFFFFFFu };

    // Texts that differ between the schemes built on the core.
    struct Texts {
        const char* lengthExceeds;  // partition length above its size
        const char* notEnough;      // data partition short of good blocks: partition, socket
        const char* assertEnd;      // class 32: partition end beyond the device
        const char* tooManyBad;     // table partition short: bad count, partition, socket
        const char* mapped;         // table block moved: socket, physical block
        const char* preProgram;     // the pre-programmed table block: block
        const char* search;         // read-back of a table page: index, block, page words
        const char* hello;          // a DUT's table page read (see OnTablePageRead)
    };
    static const Texts kMpfTexts;

    BBMgr_MPF_Core(BB_SCHEME_CTOR_ARGS, const Texts* texts, const char* file);

    void BlockNumTranslate(u32 logical, u32* physical) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, u16** data) override;
    int BB_TableGetNumPages() override { return 4; }
    int BB_GetBadBlockInfo(u8* info) override;
    // The base checks, then the maps; the partition table of every active
    // DUT and the mapped bad blocks of every DUT are posted when
    // PrintsMaps says so.
    bool BadBlocksReadNotify() override;
    u32 GetNumBlocksPreProg() override { return 1; }
    // The mark array MpfSetUp builds.
    bool HasSpecialBBmark() override { return true; }
    SpecialBBmarkArray GetSpecialBBmark() override { return m_pSpecialBBmark; }
    // The main table's block D-1, translated; posts the texts' preProgram.
    int GetPreProgBlock(u32 index, u32* physical) override;

    // "Skt P StartB EndB Size BB" before partition 0, then one line for a
    // used partition p of the DUT.
    void PrintPartitionTable(int dut, u32 p);
    // "SKT:%d, Blocks mapped %d --> %d" for each listed bad block of the
    // DUT (with m_MapNotUsed, "--> Not used" where it maps to itself).
    void PrintMappedBlocks(int dut);

    bool IsPartitionUsed(u32 p) const { return m_PartStart[p] != MPF_UNUSED; }

    // Builds every DUT's block map from its bad-block list.
    virtual void MapBlocks();

    // ---- partitions (from the options) ----
    u32 m_PartStart[MPF_MAX_PARTS];
    u32 m_PartEnd[MPF_MAX_PARTS];
    u32 m_PartLength[MPF_MAX_PARTS];
    u32 m_PartSize[MPF_MAX_PARTS];
    u32 m_PartBadCnt[MAX_SOCKET_NUM][MPF_MAX_PARTS];
    u32 m_NumParts;
    // The last used partition holds the table blocks.
    bool m_TablePart;
    // "BBT Enabled": nonzero, the image brings its own tables.
    u32 m_BBTEnabled;
    // "Debug Messages in Eventlog".
    u32 m_DbgLevel;
    // PrintMappedBlocks says "Not used" for a bad block mapped to itself.
    bool m_MapNotUsed;

    // ---- per DUT ----
    PartitionCore::PerDutBlockMap m_BlockMap;  // logical -> physical, D entries
    DutPageBuffers m_PageBuf;  // one page with spare, writer and reader

    // ---- read-back ----
    HostArray<u8> m_BBInfo;  // D bytes, bit k: DUT k+1 found the block bad in a table
    int m_LastTablePage;
    u32 m_TableFoundBlk[MAX_SOCKET_NUM];
    u16 m_TableFoundMask;  // DUTs with a table (a block number of 0 is a block)

    PartitionCore::MarkArray m_pSpecialBBmark;

protected:
    // The mark rules of the i.MX schemes: spare unit 0, or unit 5 alone on
    // 512-byte pages of an 8-bit bus, "device data width specified nither
    // 16 nor 8!?", the bus width checked before the marker offset.
    static const PartitionCore::MarkRules kImxMarkRules;
    // The mark rules of scheme 234 and its kin: unit 5 alone on 512-byte
    // pages of an 8-bit bus, and the offset (a spare unit inside the spare
    // area, before the end code) checked before the bus width.
    static const PartitionCore::MarkRules kMpfMarkRules;
    // Initialize of the schemes that read "BBT Enabled" (nonzero: the image
    // brings its tables, no table partition) and "Debug Messages in
    // Eventlog" (1 when absent): both read, "<name> was built on <date>
    // <time>    Bbt-P?:<flag> dbg:<level>" posted, the base Initialize, then
    // MpfSetUp. Without tablePartition the scheme has no table partition
    // whatever "BBT Enabled" says: every partition is a data partition.
    void MpfInitializeWithOptions(const char* name, const PartitionCore::MarkRules& marks,
                                  bool tablePartition = true);
    // The set-up after the base Initialize, m_TablePart set: MpfAllocBuffers,
    // MpfReadPartitions, MpfSelectBlocks, MpfAllocMaps and, when there is
    // none yet, the 64-code mark array by the rules.
    void MpfSetUp(const PartitionCore::MarkRules& marks);
    // Initialize steps shared by the schemes:
    // page buffers and m_BBInfo ("Malloc is not successful.").
    void MpfAllocBuffers();
    // Partition options "QMP Partition N Start"/"End"/"Length", N = 1..16,
    // each partition checked as it is read (PartitionCore::CheckTablePartition), then
    // m_NumParts. Also refuses a table partition that is wanted while no
    // partition is used, and a device whose table does not fit the page.
    void MpfReadPartitions();
    // Program selection: everything off, the data partitions from their
    // start, the table partition from its end, Length blocks each; commit.
    void MpfSelectBlocks();
    // The maps, identity until the first mapping.
    void MpfAllocMaps();

    // The partition tables as the shared partition functions see them.
    PartitionCore::PartitionArrays Parts();

    bool IsDataPartition(u32 p) const { return !(m_TablePart && p + 1 == m_NumParts); }
    // The table partition's Length blocks are selected from its end
    // downward (false: from its start, like a data partition).
    virtual bool TableDataFromEnd() const { return true; }
    // Refuses at Initialize a device whose table does not fit the page
    // (class 553 by default, for the interleaved layout with two codes).
    virtual void CheckTableCapacity();
    // Where the read-back finds the signature, and whether the table bytes
    // are interleaved with the sectors' spare bytes or linear from byte 0.
    virtual u32 TableSignatureOffset() const;
    virtual bool TableInterleaved() const { return true; }
    // Whether BadBlocksReadNotify posts the partition tables and maps.
    virtual bool PrintsMaps() const { return true; }
    // Enables (or disables) the last device block for erase and program.
    void SetTableBlockEnabled(bool enabled);
    // A table that lists its own block bad, as the i.MX schemes handle it:
    // at debug level 1 the last device block is disabled for erase and
    // program, from level 2 on enabled, each with its line (socket, block,
    // index, the entry's byte offset); level 0 leaves the selections.
    void SelfMarkByLevel(int dut, u32 block, int index, const char* disabling,
                         const char* enabling);
    // Page 0 of the table block `block` per socket: posts "PageDataGet
    // Blk:..."; each active DUT gets the page BuildTablePage makes in its
    // buffer, the others `inactive` (null: their buffer, erased); at a
    // nonzero debug level "Added BB-TABLE in image.bin ..." closes it.
    void DeliverTablePages(u32 block, u32 page, DATA_MODE_E& mode, u8** data, u8* inactive);
    virtual void BuildTablePage(int dut, u32 block) { (void)dut; (void)block; }
    bool IsListedBad(int dut, u32 block) const;
    u32 ListedCount(int dut) const;
    // An active DUT whose partition holds more listed bad blocks than it
    // spares (Size - Length) is failed (operation 6, address 0, 1).
    virtual void CheckPartitionBlocks(int dut, u32 p);
    // Skip walk of one data partition on one DUT.
    void MapDataPartition(int dut, u32 p);
    // Places the table blocks and the table partition's selected blocks on
    // distinct good blocks from the partition's end downward.
    virtual void MapTablePartition(int dut, u32 p);

    // Read-back hooks for the scheme's diagnostics and table-block handling.
    // By default, with the texts: search at a nonzero debug level for
    // index 0 and above level 2 for every index below 10; hello per DUT
    // above level 1 (DUT, block, index, page words, active mask, DUT,
    // bytes 512 and 513); "BB-Signature found in device: ..." at a nonzero
    // level.
    virtual void OnTableSearch(int index);
    virtual void OnTablePageRead(int dut, int index);
    virtual void OnTableFound(int dut, u32 block, int index);
    // The table lists the very block it was read from as bad.
    virtual void OnTableBlockMarkedBad(int dut, u32 block, int index) {
        (void)dut; (void)block; (void)index;
    }
    // A table page as read from the device, before the byte-pair swap:
    // corrects what the scheme's sector code can correct and answers false
    // when the page cannot be trusted (it then counts as no table on that
    // DUT). A scheme without a code over its entries keeps the default.
    virtual bool CorrectTablePage(u8* page) { (void)page; return true; }

    // Records that a DUT holds a table (read by BB_GetBadBlockInfo); a
    // scheme with its own table analysis calls it for each table found.
    void NoteTableFound(int dut, u32 block, int index);

    void Post(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    const Texts* m_Texts;
    const char* m_File;
    char m_Msg[200];

private:
    static void NoteBad(u32 block, void* ctx);
    int m_ScanDut;
    u32 m_ScanBlock;
    int m_ScanIndex;
};
