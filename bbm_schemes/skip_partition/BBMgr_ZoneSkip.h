// Zone skip: the device is cut into zones of 1024 blocks, each carrying 1000
// logical blocks (zone 0 of scheme 21: 1001) with 24 blocks of spare room
// behind them, into which the zone's bad blocks push its data. Skipping
// never starts before the zone's first block, so a bad block moves only the
// data of its own zone on its own DUT. A partial last zone carries no
// logical block of its own and is not checked.
//
// A DUT with more listed bad blocks in a zone than the scheme allows fails
// at detection: scheme 21 allows 22 per zone, scheme 54 the zone's 24 spare
// blocks (beyond them two logical blocks would share a block, or the last
// zone's data would run past the device end).
#pragma once

#include <cstdio>

#include "bbm/BadBlockList.h"
#include "bbm/BadBlockMgr.h"

// Zone0Extra: logical blocks that zone 0 carries beyond 1000 (1 for scheme
// 21, 0 for 54); ZoneLimit: listed bad blocks a zone may hold; File: the
// scheme's file name text, which its error reports carry.
template <u32 Zone0Extra, u32 ZoneLimit, const char* File>
class ZoneSkip : public BadBlockMgr {
public:
    enum : u32 { ZONE_BLOCKS = 1024, ZONE_LOGICAL = 1000, ZONE_SPARE = 24 };

    ZoneSkip(BB_SCHEME_CTOR_ARGS) : BadBlockMgr(BB_SCHEME_CTOR_PASS), m_zone_cnt(0) {}

    // Zone and first candidate block of a logical block.
    static u32 ZoneOf(u32 logical) {
        return logical < Zone0Extra ? 0 : (logical - Zone0Extra) / ZONE_LOGICAL;
    }
    static u32 Candidate(u32 logical) {
        const u32 z = ZoneOf(logical);
        return z == 0 ? logical : logical + ZONE_SPARE * z - Zone0Extra;
    }

    // Each DUT skips its listed bad blocks from the zone's first block on; a
    // result at or beyond the device end is class 40 on any DUT.
    void BlockNumTranslate(u32 logical, u32* physical) override {
        const u32 zoneStart = ZONE_BLOCKS * ZoneOf(logical);
        const u32 first = Candidate(logical);
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            const u64 phys = SkipPhysical(d, first, zoneStart);
            if (phys >= m_dev_blocks) BBErrorReport(ERR_OUT_OF_RANGE, __LINE__, File, nullptr);
            physical[d] = (u32)phys;
        }
    }
    u32 NumBlocksProgGet() override {
        const u32 room = m_dev_blocks - (ZONE_SPARE * m_zone_cnt - Zone0Extra);
        return m_img_blocks < room ? m_img_blocks : room;
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

    // The base checks, then each DUT's whole zones: a zone with more than
    // ZoneLimit listed bad blocks fails the DUT (its other zones are not
    // counted).
    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        bool stop = false;
        for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
            for (u32 z = 0; z < m_zone_cnt; ++z) {
                const u32 n = BadBlockList::CountInRange(m_bad_blk_table[d], m_bad_blk_cnt[d],
                                                         (u64)z * ZONE_BLOCKS,
                                                         (u64)z * ZONE_BLOCKS + ZONE_BLOCKS - 1);
                if (n <= ZoneLimit) continue;
                char text[80];
                std::snprintf(text, sizeof text, "Too many bad blocks in DUT%d (Zone %d: %d blks)",
                              d + 1, (int)z, (int)n);
                if (FailDut(d, text)) stop = true;
                break;
            }
        }
        return stop;
    }

public:
    // Whole zones of the device; a device without one is class 553 before
    // the base Initialize.
    void Initialize() override {
        m_zone_cnt = (u16)(m_dev_blocks >> 10);
        if (m_zone_cnt == 0)
            BBErrorReport(ERR_ALGO_FAIL, __LINE__, File,
                          "Device does not contain the correct number of blocks for this method");
        BadBlockMgr::Initialize();
    }

    u16 m_zone_cnt;
};

inline constexpr char kZoneSkipFile[] = "..\\BBMgr_1000_Logical_Block_Skip";
inline constexpr char kZoneSkip2File[] = "..\\BBMgr_1000_Logical_Block_Skip_2";

class BBMgr_1000_Logical_Block_Skip : public ZoneSkip<1, 22, kZoneSkipFile> {
public:
    // "Bad Block Marker Offset" 1 moves the mark to word 53 of 2048-word
    // pages.
    BBMgr_1000_Logical_Block_Skip(BB_SCHEME_CTOR_ARGS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_1000_Logical_Block_Skip() override;
};

class BBMgr_2_1000_LogBlock_Skip : public ZoneSkip<0, 24, kZoneSkip2File> {
public:
    BBMgr_2_1000_LogBlock_Skip(BB_SCHEME_CTOR_ARGS) : ZoneSkip(BB_SCHEME_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_2_1000_LogBlock_Skip() override;
};
