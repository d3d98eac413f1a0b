// The "dBBM5.00" reserved-area scheme family (FlashFX Pro 3.3 and its
// variants): the top R + 2 blocks of each device form a reserved area; two of
// its good blocks are the header blocks, one of which receives the header
// page, and every bad block below the area's top R gets its data in a
// further reserved block. The header lists what every reserved block holds,
// protected by a CRC-32. The image is otherwise programmed one to one.
//
// Header (little-endian fields; for a 16-bit device the buffer handed to the
// programmer holds it with the two bytes of every word exchanged):
//   0..7    "dBBM5.00"
//   8..11   serial number          12..15  12
//   16..17  pages per block        18      log2 of the main-area bytes
//   19      0                      20..21  R + 2 (low 16 bits)
//   22..23  0                      24..27  device blocks - (R + 2)
//   28..31  R + 2                  32..35  1
//   36..38  the header block named as the next location    39  0
//   40..43  0                      44..47  CRC-32 of the whole header with
//                                          these four bytes 0, complemented
//   48..    R + 2 entries; entry i describes block device blocks - 1 - i:
//           0xFFFFFFFF nothing, kind 0 (top 4 bits) the bad block it stands
//           in for (a bad reserved block names itself), kind 1 a header
//           block (names itself).
//
// DbbmScheme holds what every scheme of the family shares; each scheme sets
// its roles (reserve per 1024 blocks, the header's logical block, which of
// the two header blocks receives the header) and may add spare content to
// the header pages.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm_schemes/common/DutPageBuffers.h"

namespace Dbbm {

constexpr u32 kFixedBytes = 48;
constexpr u32 kEntryFree = 0xFFFFFFFFu;
constexpr u32 kKindHeader = 0x10000000u;
constexpr u32 kBlockMask = 0x0FFFFFFFu;

// Bytes of a header describing `areaBlocks` reserved blocks.
inline u32 HeaderBytes(u32 areaBlocks) { return areaBlocks * 4 + kFixedBytes; }
// Smallest k >= 1 with 2^k >= bytes.
u8 Log2Ceil(u32 bytes);

// Fields of one DUT's header.
struct HeaderFields {
    u32 serial;
    u32 pagesPerBlock;
    u32 mainBytes;
    u32 devBlocks;
    u32 areaBlocks;  // R + 2
    u32 nextHeaderBlock;
};
// Writes the fixed fields of the header into hdr[0 .. HeaderBytes(areaBlocks))
// in page-image order, every entry free and the CRC field 0.
void Write(u8* hdr, const HeaderFields& f);
// Entry i (below areaBlocks) of a header.
void SetEntry(u8* hdr, u32 i, u32 value);
// Stores the CRC-32 of a header whose fields and entries are written.
void Seal(u8* hdr, u32 areaBlocks);

// Moves `from` down past every block of the list equal to it, pass after
// pass until a pass moves nothing; `moved` tells whether any pass did.
u32 PassDown(const BadBlockMgr::BadBlkTable* list, u32 count, u32 from, bool* moved);

}  // namespace Dbbm

class DbbmScheme : public BadBlockMgr {
public:
    // Roles of one scheme of the family.
    struct Roles {
        u32 reservePer1024;      // default R per 1024 device blocks
        u32 headerFromEnd;       // the header's logical block: image blocks - headerFromEnd
        bool headerInUpperBlock;  // the upper header block receives the header
        const char* file;         // the scheme's file name, for its error reports
        const char* dtorText;     // its debug line at destruction
    };

    DbbmScheme(BB_SCHEME_CTOR_ARGS, const Roles& roles);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override { return m_img_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    ~DbbmScheme() override;

    // Builds the header of every DUT that is served; answers false.
    virtual bool BMPBufferGenerate();

    static constexpr u32 kNoBlock = 0xFFFFFFFFu;

protected:
    // Called by Initialize after the base's, before any buffer is taken or
    // block selected: a variant reads and checks its own options here.
    virtual void InitializeVariant() {}
    // Called for each header page of each served DUT after the header bytes
    // are in place, with the page in the buffer order; a variant adds its
    // spare content here.
    virtual void HeaderPageDone(u8* page) { (void)page; }
    // The logical block that carries the header.
    u32 HeaderLogicalBlock() const { return m_img_blocks - m_roles.headerFromEnd; }
    // Pages of the header block that carry header bytes.
    u32 HeaderPages() const { return m_HeaderBytes / m_mainarea_sz_bytes + 1; }
    // The inverted low three bytes of the software code of each 512-byte
    // sector of the main area, low byte first, at spare offset `from` + 3k
    // for sector k (page in page-image order).
    void StoreSectorCodes(u8* page, u32 from) const;
    // 512-byte sectors of the main area.
    u32 Sectors() const { return m_mainarea_sz_bytes / 512; }
    // Reserved blocks for replacements: R.
    u32 Reserve() const { return m_ReservedAreaBlocks - 2; }

    Roles m_roles;
    u32 m_HeaderBytes;
    DutPageBuffers m_HeaderBuffer;
    DutPageBuffers m_HeaderPageBuffer;
    u32 m_ReservedAreaBlocks;
    u32 m_SerialNumber;
    u32 m_HeaderPhyBlock[MAX_SOCKET_NUM];
    u32 m_HeaderPhyBlockNext[MAX_SOCKET_NUM];

private:
    // Header blocks and replacements of one DUT; false after posting why
    // the DUT cannot be served (it is then failed).
    bool PlaceDut(int dut, const char** why, char* text, size_t textLen);
    void DropDut(int dut);
};
