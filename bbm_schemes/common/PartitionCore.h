// Building blocks of the partition schemes: the devices are divided into
// partitions at fixed physical positions given by numbered host options, and
// bad blocks are skipped inside each partition separately, so that a bad
// block in one partition never moves the data of another.
//
// The pieces here are shared by every partition scheme:
//  - readers of the numbered option families ("QMP Partition N ..." in
//    blocks, "SMP Partition N ..." in pages) and a check of the layout they
//    describe;
//  - the editors of the host's program selection (list 1);
//  - the per-DUT logical-to-physical maps with their checked lookup;
//  - the per-partition forward skip that fills the maps (MapBlocks);
//  - the builder of the special bad-block-mark array.
// Each scheme keeps its own tables (m_part_start, ...) and hands them to
// these functions through a PartitionArrays view.
#pragma once

#include <cstddef>

#include "bbm/BadBlockMgr.h"
#include "HostMemHolder.h"
#include "bbm_schemes/common/DutPageBuffers.h"
#include "nand_types.h"

namespace PartitionCore {

// Start (or end) option value of a partition that is not used.
constexpr u32 PART_UNUSED = 0xFFFFFFFFu;
// Map entry of a logical block that belongs to no partition.
constexpr u32 MAP_UNMAPPED = 0xFFFFFFFFu;

// ---- numbered option families ----

enum PART_FIELD_E : int {
    PART_FIELD_START = 0,
    PART_FIELD_END = 1,
    PART_FIELD_LENGTH = 2,
    PART_FIELD_ATTRIBUTE = 3  // "QMP Partition N Attribute", read by the schemes that keep one
};

constexpr u32 QMP_MAX_PARTITIONS = 16;
constexpr u32 SMP_MAX_PARTITIONS = 28;

// "<family> Partition <number> Start" (End, Length) into buf; the text is
// cut to len - 1 characters.
void PartitionOptionName(char* buf, size_t len, const char* family, u32 number,
                         PART_FIELD_E field);
// Constant option names "QMP Partition 1 Start" .. "QMP Partition 16 Length"
// and .. "Attribute" (number 1 .. 16) and "SMP Partition 1 Start" .. "SMP Partition 28 Length"
// (number 1 .. 28); null for other numbers.
const char* QmpOptionName(PART_FIELD_E field, u32 number);
const char* SmpOptionName(PART_FIELD_E field, u32 number);
extern const char* const SMP_PARTITION_NUMBER;  // "SMP Partition Number"

// A scheme's partition tables, seen by the shared functions.
struct PartitionArrays {
    u32* start;
    u32* end;
    u32* len;
    u32* size;
    u32 count;  // partitions 0 .. count - 1
    // Each partition's "Attribute" option (read, as required as the others,
    // when not null).
    u32* attr = nullptr;
};

inline bool IsUsed(const PartitionArrays& p, u32 j) { return p.start[j] != PART_UNUSED; }

// A scheme's own check of partition j, right after its three options are
// read and stored (so a bad partition stops the reading there).
typedef void (*PartitionCheckFn)(const PartitionArrays& p, u32 j, void* ctx);

// Reads start, end and length (and the attribute, when p.attr is set) of
// partitions 0 .. count - 1 (all required:
// "Missing parameter: %s" with the scheme's file) with the names given per
// index and field and sets size = end - start + 1. Then each partition is
// checked by `check` or, when it is null, reported as class 553
// "Partition End Address exceeds device size." for an end that is not
// 0xFFFFFFFF and above the device. pages_per_block 0: the options are block
// numbers; otherwise page numbers: start and end become the blocks holding
// those pages, the length is rounded up to whole blocks.
typedef const char* (*OptionNameFn)(PART_FIELD_E field, u32 index, void* ctx);
void ReadPartitionOptions(BadBlockMgr& mgr, const PartitionArrays& p, OptionNameFn names,
                          void* ctx, u32 pages_per_block, const char* file,
                          PartitionCheckFn check = nullptr, void* check_ctx = nullptr);
// The two families as the schemes read them: QMP numbered from 1 in blocks,
// SMP numbered from 1 in pages.
void ReadQmpPartitions(BadBlockMgr& mgr, const PartitionArrays& p, const char* file,
                       PartitionCheckFn check = nullptr, void* check_ctx = nullptr);
void ReadSmpPartitions(BadBlockMgr& mgr, const PartitionArrays& p, const char* file);
// The QMP family numbered from first_number (0 for the family numbered
// from 0): "QMP Partition <first_number + j> Start" for partition j.
void ReadQmpPartitionsFrom(BadBlockMgr& mgr, const PartitionArrays& p, u32 first_number,
                           const char* file);
// Any family numbered from first_number: "<family> Partition <first_number
// + j> Start" (End, Length) for partition j.
void ReadFamilyPartitions(BadBlockMgr& mgr, const PartitionArrays& p, const char* family,
                          u32 first_number, const char* file);
// "SMP Partition Number" (required); more than max_partitions: class 553.
u32 ReadSmpPartitionCount(BadBlockMgr& mgr, u32 max_partitions, const char* file);

// The v2.1 form of the QMP family: a partition count, partitions numbered
// from 0, and a data offset at which the image begins on the device.
struct QmpV21Options {
    u32 count;             // "QMP Max Partitions"
    u32 data_offset;       // "QMP Data Offset", in words of main and spare area
    u32 data_offset_blks;  // the offset in blocks
};
// Reads "QMP Max Partitions" (required): 0 is class 553 "Image Error: Number
// of Partitions set to 0.", more partitions than the device has blocks class
// 553 (none is smaller than a block). Then "QMP Data Offset" (required): a
// block of pages_per_block x (main + spare words) of 0 words, an offset that
// is no whole number of blocks ("This algorithm only supports data beginning
// at a block offset.") and an offset beyond the device's blocks are class 553.
QmpV21Options ReadQmpV21Options(BadBlockMgr& mgr, const char* file);

// Checks the layout of the used partitions before the program selection is
// edited or a map is built, each as class 553:
//  - a start above the device: "Partition Start Address is invalid value.";
//  - a data range beyond the device, compared by subtraction so that no
//    length wraps: "Partition Length is invalid value.";
//  - an end (other than 0xFFFFFFFF) below the start:
//    "Partition End Address is below its Start Address.";
//  - a length above the partition's size: "Partition Length exceeds partition size.";
//  - a partition that starts at or before the end of an earlier used one:
//    "Partitions overlap or are not in ascending order.".
// With any_order the partitions may come in any order, and only two whose
// blocks meet (start through end, or through the data range where that is
// longer) are refused: "Partitions overlap.".
void CheckPartitionLayout(FlashProgAPI* host, const PartitionArrays& p, u32 dev_blocks,
                          const char* file, bool any_order = false);
// The partition check of the multiple-partition table schemes, for
// ReadPartitionOptions: partition j, right after its options are read, as
// class 553 with file:
//  - an end at or beyond the device (its last block is dev_blocks - 1):
//    "Partition End Address exceeds device size.";
//  - an end below the start: "Partition Start address exceeds end address.";
//  - a length above the size (end - start + 1): length_text;
//  - a start at or before the end of the partition before it: "Partition overlap.".
// unused_by_start: a Start of 0xFFFFFFFF alone marks a partition unused and
// the overlap is checked against the nearest earlier used partition;
// otherwise a partition is unused only when Start and End are both
// 0xFFFFFFFF, and the overlap is checked against partition j - 1 whatever it
// holds.
struct TablePartitionCheck {
    BadBlockMgr* mgr;
    const char* file;
    const char* length_text;
    bool unused_by_start;
};
extern const char* const kLengthExceedsSize;  // "Partition length exceeds partition size."
void CheckTablePartition(const PartitionArrays& p, u32 j, void* check);

// The start and length checks alone, in the order above.
void CheckPartitionStartLength(FlashProgAPI* host, const PartitionArrays& p, u32 j,
                               u32 dev_blocks, const char* file);
// The checks of partition j alone, in the order above but for the overlap:
// start and length, then, for an end other than 0xFFFFFFFF, the end below
// the start and the length above the size (end - start + 1).
void CheckPartitionRange(FlashProgAPI* host, const PartitionArrays& p, u32 j, u32 dev_blocks,
                         const char* file);

// Image blocks (below img_blocks) inside the data ranges start .. start +
// length - 1 of the used partitions, which must not overlap.
u32 ImageBlocksInDataRanges(const PartitionArrays& p, u32 img_blocks);
// A layout that gives no block of a non-empty image a place would end with
// every socket passed and nothing of the image on them: when
// image_blocks_placed is 0 and img_blocks is not, class 553
// "No block of the image lies in a used partition.".
void RefuseLayoutWithoutImage(FlashProgAPI* host, u32 image_blocks_placed, u32 img_blocks,
                              const char* file);

// ---- program-selection editors (host list 1) ----

// QMP style: deselects every block outside the used partitions' data
// ranges, partition by partition from the last table entry down to the
// first, each entry's calls followed by one BlockEnableCommit: the gap below
// each used partition's start (down to the end of the previous used
// partition's data, or to block 0), and the tail after the last used
// partition's data. gaps (count entries, may be null) receives each entry's
// gap below its start (for an unused entry, the tail it deselected, if any).
// Without device_end_step, a used last table entry leaves the blocks after
// its data selected; without commits, no BlockEnableCommit is made.
void DeselectGapsQmp(FlashProgAPI* host, const PartitionArrays& p, u32 dev_blocks, u32* gaps,
                     bool device_end_step = true, bool commits = true);
// Generic style: deselects blocks 0 .. dev_blocks - 1 in ascending order.
void DeselectAll(FlashProgAPI* host, u32 dev_blocks);
// Selects the data blocks start .. start + length - 1 of used partition j.
void SelectPartitionData(FlashProgAPI* host, const PartitionArrays& p, u32 j);
// SMP style: for j from the last down to `first`, deselects the reserve
// blocks end, end - 1, ..., start + length; reserves (may be null) receives
// end - (start + length - 1) per partition.
void DeselectReserves(FlashProgAPI* host, const PartitionArrays& p, u32* reserves,
                      u32 first = 0);
// SMP style: walking the partitions in index order, deselects every block
// of 0 .. dev_blocks - 1 that lies before, between or after the partitions.
void DeselectOutsidePartitions(FlashProgAPI* host, const PartitionArrays& p, u32 dev_blocks);
// Deselects blocks 0 .. blocks - 1.
void DeselectBelow(FlashProgAPI* host, u32 blocks);
// v2.1 style: deselects every block of 0 .. dev_blocks - 1 but those at or
// above offset_blks inside some table entry's data range moved up by
// offset_blks (offset_blks + start .. offset_blks + start + length - 1, the
// options taken as signed numbers, so that an unused entry's start of -1
// with a length still selects its range from offset_blks on), then one
// BlockEnableCommit.
void DeselectOutsideOffsetData(FlashProgAPI* host, const PartitionArrays& p, u32 dev_blocks,
                               u32 offset_blks);

// ---- per-DUT maps ----

// One logical-to-physical map per DUT, dev_blocks entries each, in host
// memory (given back when the map goes). Entries hold a physical block or
// MAP_UNMAPPED.
class PerDutBlockMap : public PerDutArrays<u32> {
public:
    // What a newly allocated map holds.
    enum FILL_E { FILL_UNMAPPED, FILL_IDENTITY };
    static const char* const kNoMemory;  // "Not Enough Available Memory., NULL == m_block_map\n"

    // Allocates the maps that are still null and fills them with
    // MAP_UNMAPPED (or each entry with its own block number); a refused
    // allocation is class 553 with no_memory.
    void Allocate(FlashProgAPI* host, u32 dev_blocks, const char* file,
                  FILL_E fill = FILL_UNMAPPED, const char* no_memory = kNoMemory);
    // physical[d] = map[d][logical]. A logical block at or beyond the device
    // (or a map not yet built) is class 40 without a message. An entry at or
    // beyond the device end is class 40 without a message on an active DUT
    // when the block is selected for programming (its data would be lost);
    // otherwise the DUT has no physical block there. MAP_UNMAPPED is passed
    // on for a DUT without a physical block: it gets no data there.
    // With fallback (a logical block of the device), a DUT whose entry is
    // MAP_UNMAPPED takes the entry of logical block fallback instead.
    void Translate(FlashProgAPI* host, u32 logical, u32* physical, u32 dev_blocks,
                   const char* file, u32 fallback = MAP_UNMAPPED) const;
    // physical[d] = map[d][logical], or the device's last block where DUT d
    // has none (the block is then not programmed there). A logical block at
    // or beyond the device, or a map not yet built, is class 40 without a
    // message.
    void TranslateOrLast(FlashProgAPI* host, u32 logical, u32* physical, u32 dev_blocks,
                         const char* file) const;
    // True when DUT d has no physical block for this logical block.
    bool Unmapped(u32 dut, u32 logical, u32 dev_blocks) const;
};

// Page delivery over a map: each DUT without a physical block for the
// logical block gets no page (per-DUT mode, null pointer); the others keep
// what the base delivered.
void DropUnmappedDuts(const PerDutBlockMap& map, u32 logical, u32 dev_blocks,
                      BadBlockMgr::DATA_MODE_E& mode, u8** data);
// The DUT (0 = DUT 1) whose data a read delivers: the socket the facade's
// single-socket port reads from.
u32 ReadDut();

// ---- per-partition forward skip ----

// Logical blocks start .. end of one partition on one DUT: logical block
// start + i goes to the (i + 1)-th block at or after start that is not
// listed bad (which may lie beyond end when the partition has too little
// room); an end below the start maps nothing. Only the first listed
// records are read, in any order. No logical block goes to a physical block
// above `last`: once the good blocks up to it are used, the remaining
// logical blocks keep their entries.
void SkipMapPartition(u32* map, u32 start, u32 end, const BadBlockMgr::BadBlkTable* list,
                      u32 listed, u32 last = 0xFFFFFFFFu);
// The same walk with the physical candidates from `from` in place of start:
// logical block start + i goes to the (i + 1)-th unlisted block at or after
// from. A logical block whose candidate lies below block 0 keeps its entry.
void SkipMapFrom(u32* map, u32 start, u32 end, s64 from, const BadBlockMgr::BadBlkTable* list,
                 u32 listed, u32 last = 0xFFFFFFFFu);
// A scheme's own placement inside partition j (for partitions that place
// blocks otherwise, in pairs for example); SkipMapPartition by default.
typedef void (*PartitionMapFn)(u32* map, u32 j, u32 start, u32 end,
                               const BadBlockMgr::BadBlkTable* list, u32 listed, void* ctx);

// When partition j holds more of DUT d's listed bad blocks (cnt) than it
// spares (size - length, unsigned; with signed_room as signed numbers, so
// that a length above the size is short): posts shortage_fmt (formatted
// with the zero-based partition index and the DUT's socket number) and
// fails the DUT (BadBlockMgr::FailDut; the host's answer is not used). True
// when it did.
bool FailShortPartition(BadBlockMgr& mgr, const PartitionArrays& p, u32 j, u32 d, u32 cnt,
                        const char* shortage_fmt, bool signed_room = false);
// Posts shortage_fmt for partition j and DUT d as above and fails the DUT
// (the host's answer is not used).
void FailPartitionDut(BadBlockMgr& mgr, u32 j, u32 d, const char* shortage_fmt);

// How a scheme's MapBlocks differs from the plain per-partition skip.
struct MapRules {
    u32 first = 0;           // partitions below it are the scheme's own (left unmapped)
    u32 offset_blks = 0;     // candidates of a partition from start - offset_blks
    bool signed_room = false;  // FailShortPartition's signed_room
    // Called for DUT d and partition j after the shortage check.
    void (*check)(u32 d, u32 j, void* ctx) = nullptr;
    PartitionMapFn mapper = nullptr;  // null: SkipMapFrom
    void* ctx = nullptr;              // for check and mapper
    // Where a partition's placement can cost more than one block per bad
    // block (pairs, for example), the count alone does not find every
    // shortage: a DUT that the count let pass but whose partition's last data
    // block was placed beyond the partition's end (or nowhere) is failed
    // with the shortage line too.
    bool fail_spill = false;
    // What each map holds before the partitions are placed: MAP_UNMAPPED,
    // or each logical block its own physical block.
    PerDutBlockMap::FILL_E fill = PerDutBlockMap::FILL_UNMAPPED;
    // Per DUT, the list the partitions are counted and placed by in place of
    // the DUT's bad-block list (the same number of records), for schemes
    // that place blocks in a domain of their own.
    const BadBlockMgr::BadBlkTable* const* lists = nullptr;
};

// MapBlocks for every DUT (active or not) over the used partitions:
// fills the map with MAP_UNMAPPED, counts each partition's listed bad blocks
// into bad_cnt[d * bad_cnt_stride + j] and checks it (FailShortPartition);
// an end not below the device is class 32
// "assert failed: endPart<m_dev_blocks" and a negative start class 32
// "assert failed: logBlock>=0" (through ExcErrorMsg with file); then the
// partition is mapped by `mapper` (null: SkipMapPartition).
void MapPartitions(BadBlockMgr& mgr, PerDutBlockMap& map, const PartitionArrays& p,
                   u32* bad_cnt, u32 bad_cnt_stride, const char* shortage_fmt,
                   const char* file, PartitionMapFn mapper = nullptr, void* ctx = nullptr);
// The same with a scheme's rules.
void MapPartitions(BadBlockMgr& mgr, PerDutBlockMap& map, const PartitionArrays& p,
                   u32* bad_cnt, u32 bad_cnt_stride, const char* shortage_fmt,
                   const char* file, const MapRules& rules);

// ---- special bad-block-mark array ----

struct MarkOptions {
    u32 valid;   // "Special BB Mark Valid"
    u32 offset;  // "Bad Block Marker Offset" (a spare-unit index)
    u32 masks;   // "Bad Block Mark Masks"
};
// The three optional options, each 0 when absent.
MarkOptions ReadMarkOptions(FlashProgAPI* host);

// A special bad-block-mark array in host memory, given back with its holder.
typedef HostArray<u16> MarkArray;

// A new array of codes entries in host memory: all 0, the last 15 (end).
// codes below 2 or a refused allocation: class 553 (no_memory, or null for
// "Not Enough Available Memory., NULL == m_bb_mark_array\n").
u16* NewMarkArray(FlashProgAPI* host, u32 codes, const char* file,
                  const char* no_memory = nullptr);
// Sets code index when it lies before the end code.
void SetMarkCode(u16* array, u32 codes, u32 index, u16 code);

// How a scheme's mark codes differ from the partition schemes' rules.
struct MarkRules {
    const char* width_text;   // word size neither 1 nor 2
    const char* offset_text;  // offset beyond the array; null: a text naming both
    const char* no_memory;    // refused allocation; null: NewMarkArray's text
    // 8-bit bus, 512 main bytes: unit 5 alone carries the mark (unit 0 too
    // when false).
    bool byte_small_unit5_only;
    // The offset is checked before the word size (after it when false).
    bool offset_first;
};
// "device data width specified niether 16 nor 8!?", the offset and the
// spare area named, units 0 and 5, the word size checked first.
extern const MarkRules kPartitionMarkRules;

// The partition schemes' mark codes: spare unit 0 (and unit 5 on small
// pages: 512 main words on an 8-bit bus, 256 on a 16-bit bus), and, when
// the option "Special BB Mark Valid" is set, the unit "Bad Block Marker
// Offset": the low byte (3) on an 8-bit bus; on a 16-bit bus the whole
// word (1), or with "Bad Block Mark Masks" 1 the low byte (3) and 2 the
// high byte (5) for all of them. A word size other than 1 or 2 is class
// 553 (rules.width_text); so is, when "Special BB Mark Valid" is set, an
// offset at or beyond min(the end code's index, spare_units)
// (rules.offset_text), in the order the rules give.
void ApplyPartitionMarks(FlashProgAPI* host, u16* array, u32 codes, u32 word_size,
                         u32 page_size, u32 spare_units, const MarkOptions& opt,
                         const char* file, const MarkRules& rules = kPartitionMarkRules);
// The whole builder: array = NewMarkArray (rules.no_memory), then
// ReadMarkOptions and ApplyPartitionMarks. The array is the caller's as
// soon as it exists, so a refused option still leaves it to be freed.
void BuildPartitionMarks(FlashProgAPI* host, MarkArray& array, u32 codes, u32 word_size,
                         u32 page_size, u32 spare_units, const char* file,
                         const MarkRules& rules = kPartitionMarkRules);

// BuildPartitionMarks with `codes` codes, or with 0 one code per spare byte
// (spare_words x word_size, for the page sizes of 512, 2048 and 4096 main
// bytes as for any other); a word size other than 1 or 2 is refused before
// the array is allocated.
void BuildSpareByteMarks(FlashProgAPI* host, MarkArray& array, u32 codes, u32 word_size,
                         u32 page_size, u32 spare_words, const char* file);

// The fixed array of 9 codes on spare units 0 and 5: c, 0, 0, 0, 0, c, 15
// (c = 3, the low byte, on an 8-bit bus; 1, the whole word, on a 16-bit
// bus). Another word size is class 553 "device data width specified niether
// 16 nor 8!?", before the array is allocated.
constexpr u32 UNIT05_MARK_CODES = 9;
void BuildUnit0And5Marks(FlashProgAPI* host, MarkArray& array, u32 word_size, const char* file);

// Class 553 when a mark code index set from option `option` lies at or
// beyond min(the end code's index, spare_units): "<option> <index> lies
// beyond the spare area (<limit> units)." (text, when given, instead).
void CheckMarkIndex(FlashProgAPI* host, u32 codes, u32 spare_units, u32 index,
                    const char* option, const char* file, const char* text = nullptr);

// The v2.1 mark array: 64 codes in host memory, the end code last, and the
// default mark unit D (5 for 512 main bytes on an 8-bit bus, else 0) and the
// unit of the optional option "BB Mark position" p (D when absent): the low
// byte (3) of bytes D and p on an 8-bit bus; the whole word (1) of words D
// and p / 2 on a 16-bit bus (p itself with position_in_words). A word size
// other than 1 or 2 is class 553 "device data width specified niether 16
// nor 8!?"; a unit at or beyond min(63, spare_units) is class 553
// (CheckMarkIndex). The array is the caller's as soon as it exists.
constexpr u32 V21_MARK_CODES = 64;
// option names the position's option in place of "BB Mark position".
void BuildMarkPositionArray(FlashProgAPI* host, MarkArray& array, u32 word_size, u32 page_size,
                            u32 spare_units, bool position_in_words, const char* file,
                            const char* option = "BB Mark position");

}  // namespace PartitionCore
