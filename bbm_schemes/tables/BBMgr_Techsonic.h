// Schemes "Techsonic Mode4 style" and "Techsonic Mode5 style": the image is
// laid out by skipping bad blocks one good block further on than plain
// skipping, and the first good block of each device receives a one-page
// table of that device's bad blocks (every page of the block):
//
//   MODE4: "NAND128MMODE4" 00 FF FF, count (1 byte) 00 00, entries from 19
//   MODE5: "NAND002GMODE5" 00 FF FF, count (16 bits) 00 00, entries from 20
//
// The count is the number of entries plus one; each entry is the low 16
// bits of a listed bad block, least significant byte first, in list order;
// the rest of the page (spare area included) is 0xFF. With the option
// "device blocks offset" nonzero no table is written and the image starts
// that many good blocks further on.
#pragma once

#include "bbm/BBMgr_Skip.h"
#include "bbm_schemes/tables/ReplaceTableCore.h"

class BBMgr_TechsonicBase : public BBMgr_Skip {
public:
    // Layout of one table format.
    struct Format {
        const char* signature;  // 13 characters, no terminator on the page
        u32 countBytes;         // 1 or 2
        u32 entriesOffset;      // first entry byte
    };

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                     ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_TechsonicBase() override;

    // Builds DUT d's table page from its list.
    void BuildTable(int d);

    DutPageBuffers m_TablePage_p;  // one page per DUT
    u32 m_DevBlocksOffset;  // "device blocks offset"
    // DUTs failed because their bad blocks leave no room for the image and
    // the table block: the translation leaves them alone.
    u8 m_RoomFailed[MAX_SOCKET_NUM];

protected:
    BBMgr_TechsonicBase(BB_SCHEME_CTOR_ARGS, const Format* format, const char* class_name,
                        const char* file);
    // Selections of the table block in Initialize (MODE5).
    virtual void SelectTableBlock() {}
    // Logical blocks the image and the skip room leave: min(image, device -
    // offset - bad-block limit).
    u32 ImageBlocks() const;

    const Format* m_Format;
    const char* m_ClassName;
    const char* m_File;
};

class BBMgr_MODE4 : public BBMgr_TechsonicBase {
public:
    BBMgr_MODE4(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_MODE4() override;
    static const char* const m_spec_func_offset;  // "device blocks offset"
};

class BBMgr_MODE5 : public BBMgr_TechsonicBase {
public:
    BBMgr_MODE5(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_MODE5() override;
    static const char* const m_spec_func_offset;  // "device blocks offset"

protected:
    void SelectTableBlock() override;
};
