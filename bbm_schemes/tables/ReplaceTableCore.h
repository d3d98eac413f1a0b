// Pieces shared by the replacement-area and table-page schemes (their
// per-DUT page buffers: common/DutPageBuffers.h): the byte order in which a page
// buffer carries 16-bit fields for the target, bounded field writers, the
// rank-based top-down choice of replacement blocks and the translation
// through a replacement list.
//
// Page buffers are byte arrays in the device's layout: on a 16-bit part
// byte 2i is the high byte of bus word i, on every build.
#pragma once

#include "FlashProgAPI.h"
#include "bbm/BadBlockMgr.h"
#include "bbm_schemes/common/DutPageBuffers.h"
#include "nand_types.h"

namespace ReplaceTableCore {

// ---------------------------------------------------------------------------
// 16-bit fields in a page buffer

enum FieldOrder {
    FIELD_LSB_FIRST = 0,  // least significant byte at the lower offset
    FIELD_MSB_FIRST = 1,  // most significant byte at the lower offset
};

// The buffer order that makes a 16-bit little-endian value read correctly
// by a target that reads the device's bus words: an 8-bit part stores the
// bytes in order (LSB first); a 16-bit part stores the value in one word,
// which the buffer holds high byte first. Word sizes other than 1 and 2 have
// no such order (answer false).
bool DeviceWordOrder(u32 dev_word_size, FieldOrder* order);

// Writes fields into a buffer of known length; a field that does not fit
// whole is not written and the call answers false.
class FieldWriter {
public:
    FieldWriter(u8* buf, u32 len, FieldOrder order) : m_buf(buf), m_len(len), m_order(order) {}
    bool Put8(u32 off, u8 v);
    bool Put16(u32 off, u16 v);
    bool Put32(u32 off, u32 v);
    bool PutBytes(u32 off, const void* src, u32 n);
    // Sets bytes [from, to) that lie inside the buffer.
    void Fill(u32 from, u32 to, u8 v);
    u32 Length() const { return m_len; }

private:
    bool Fits(u32 off, u32 n) const { return off <= m_len && n <= m_len - off; }
    u8* m_buf;
    u32 m_len;
    FieldOrder m_order;
};

// ---------------------------------------------------------------------------
// Bad-block lists

typedef BadBlockMgr::BadBlkTable BadBlkTable;

// Lookups in one list: BadBlockList (bbm/BadBlockList.h).

// Rank-based top-down replacement: record j (list order) of `count` gets
// the r-th block, counting downward from top - 1, that holds no record
// (BadBlockList::SkipDownTarget), r being the number of records whose block
// is <= its own (1 for the lowest). out[j] receives it. A record whose
// replacement would lie below block 0 gets 0xFFFFFFFF and the answer is
// false. The search is bounded by the list length.
bool RankReplaceTopDown(const BadBlkTable* list, u32 count, u32 top, u32* out);

// What a rank allocation used of its area.
struct AreaUse {
    u32 handed;   // records given a replacement
    u32 stepped;  // listed blocks of the area passed over up to the last replacement
    u32 next;     // the candidate after the last replacement (the area's first one when none)
};

// The rank rule over a reserved area [low, top): record j (list order)
// whose block lies below `below` gets the r-th block that holds no record,
// counted downward from top - 1 (downward) or upward from low, r being the
// number of records whose block is <= its own; the other records get
// 0xFFFFFFFF. With the list ascending this is the walk that hands the
// area's good blocks out one after the other in list order. A record for
// which the area has no block left gets 0xFFFFFFFF and the answer is false.
bool RankReplaceInArea(const BadBlkTable* list, u32 count, u32 low, u32 top, u32 below,
                       bool downward, u32* out, AreaUse* use);

// The rank rule for DUT d's list over the reserve [low, top), downward, for
// the records below `below`: each record's dwReplaceBlk (0xFFFFFFFF for the
// others), a debug line per replacement; `scratch` has room for the list.
// A DUT whose reserve runs out is failed ("Not enough reserved blocks for
// the bad blocks on DUT<socket> \n"): a bad block without a replacement
// would take another block's data. Answers true when the host then stops
// the job.
bool ReplaceFromReserve(BadBlockMgr& s, int d, u32 low, u32 top, u32 below, u32* scratch, AreaUse* use);

// The block map of a user area from `uba`: map[m] (m < count) is block
// uba + m, or its record's replacement when it is listed below `rba_start`.
void MapUserArea(const BadBlkTable* list, u32 n, u32 uba, u32 rba_start, u32 count, u32* map, u32 skt);

// The layout of a scheme with a user area from `uba` and a reserved area of
// `rba_amount` blocks from `rba_start`: posts "Device Total Blocks=..,
// Reserved Area Blocks = .." and "User Block Start=..", then refuses (class
// 553, reported from `file`) an image larger than the device, a user area
// or a reserved area outside the device (an empty reserve included) and a
// user area starting inside the reserve. The bad-block lists are then
// bounded by the reserve. post_layout false: the checks without the two
// event-log lines.
void CheckAreaLayout(BadBlockMgr& s, const char* file, u32 uba, u32 rba_start, u32 rba_amount,
                     bool post_layout = true);

// The table page of a scheme whose pages are 512-byte sectors, each with 16
// spare bytes of its own, and whose table is `header` bytes and one entry of
// `entry` bytes per listed bad block: refuses (class 553, reported from
// `file`) a page without whole sectors or without their spare bytes, and a
// table for `m_blk_bad_max` blocks longer than the main area.
void CheckSectorTablePage(BadBlockMgr& s, const char* file, u32 header, u32 entry);

// Translation through a replacement list: the replacement of the first
// matching record among the first `valid` records, else `logical`.
// `repl` null: the records' own dwReplaceBlk.
u32 ReplaceListTranslate(const BadBlkTable* list, u32 valid, const u32* repl, u32 logical);

// The same, following a replacement that is listed itself on to its own
// replacement. A chain longer than `valid` steps has come back to a block
// it passed: *endless is set and the block reached is answered.
u32 ReplaceChainTranslate(const BadBlkTable* list, u32 valid, const u32* repl, u32 logical,
                          bool* endless);

// Records of a DUT whose replacements hold: those computed at the last
// detection, never more than the list holds now.
inline u32 ValidRecords(u32 computed, u32 listed) { return computed < listed ? computed : listed; }

// Every DUT's physical block of `logical` through its replacements: the
// first ValidRecords(computed[d], the DUT's listed count) records of its
// list, replaced by repl[d] (ReplaceListTranslate; with `chain` a
// replacement listed itself is followed on, ReplaceChainTranslate). A
// socket without replacements (failed, or not detected yet) keeps the
// logical number. A block outside the device, or an endless chain, on an
// active DUT is class 40 (no text) reported with `file`.
void TranslateThroughReplacements(BadBlockMgr& s, const u32* computed, const PerDutArrays<u32>& repl,
                                  u32 logical, u32* physical, bool chain, const char* file);

// ---------------------------------------------------------------------------
// Reserved area of `reserved` blocks at the top of the device

// Image blocks below the area: min(image blocks, device blocks - reserved).
u32 BlocksBelowReserve(u32 img_blocks, u32 dev_blocks, u32 reserved);
// True when the area's replacements [top - reserved, top) lie inside the
// device and above the first `image_blocks` blocks.
bool ReserveFits(u32 top, u32 reserved, u32 dev_blocks, u32 image_blocks);
// Gives every DUT an array for the replacements of `reserved` records (at
// least one entry); arrays of an earlier set-up that are too small are
// given back first. False when the host refuses.
bool AllocReplacements(PerDutArrays<u32>& repl, FlashProgAPI* host, u32 reserved);

}  // namespace ReplaceTableCore
