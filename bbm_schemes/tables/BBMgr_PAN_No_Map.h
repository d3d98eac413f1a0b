// Schemes "PAN No Map style" (127) and "PAN No Map Config style" (169):
// only a boot area at the device's start is programmed, its size set by the
// page geometry, and each bad block of the area's lower part takes a block
// counted down from the area's top (the reserve, the area's last
// m_ReserveBlocks blocks). No table is written: the replacement lives only
// in the translation. The two differ in the limit that fails a socket:
// every listed bad block against the reserve (127), or the bad blocks
// inside the boot area against the option "# of Allowable Bad Blocks in
// Boot Area" (169).
#pragma once

#include <cstddef>

#include "bbm/BadBlockMgr.h"
#include "bbm/HeapArray.h"

class BBMgrPAN_Core : public BadBlockMgr {
public:
    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    bool BadBlocksReadNotify() override;

    u32 m_BootBlocks;     // boot-area blocks of the geometry
    u32 m_ReserveBlocks;  // the reserve: the boot area's top blocks
    u32* m_BlockMap_p[MAX_SOCKET_NUM];  // physical block of each boot-area block

protected:
    // Finds the geometry's boot area (class 40 with `file` when the page
    // geometry has none) and allocates the maps.
    BBMgrPAN_Core(BB_SCHEME_CTOR_ARGS, const char* file);
    // When DUT d has more bad blocks than the scheme allows: the event-log
    // line into text, true.
    virtual bool OverLimit(int d, char* text, size_t len) = 0;

    const char* m_File;
    HeapArray<u32> m_Maps;  // the four maps in one block

private:
    void MapBlocks(int d);
    u8 m_MapBuilt[MAX_SOCKET_NUM];
};

class BBMgrPAN_No_Map : public BBMgrPAN_Core {
public:
    BBMgrPAN_No_Map(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgrPAN_No_Map() override;

protected:
    bool OverLimit(int d, char* text, size_t len) override;
};

class BBMgrPAN_No_Map_Config : public BBMgrPAN_Core {
public:
    BBMgrPAN_No_Map_Config(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    void Initialize() override;
    ~BBMgrPAN_No_Map_Config() override;

    u32 m_AllowedBootBad;  // bad blocks allowed inside the boot area

protected:
    bool OverLimit(int d, char* text, size_t len) override;
};
