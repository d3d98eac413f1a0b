// Partition-control blocks of the XSR/GBBM2 family (see XsrPcbFormat.h).
#include "bbm_schemes/common/XsrPcbFormat.h"

#include <cstring>

#include "bbm/BadBlockList.h"
#include "ecc/Hamming.h"

namespace Xsr {

const char kULockSignature[9] = "ULOCKPCH";
const char kLockSignature[9] = "LOCKPCHD";
const char kPartiSignature[9] = "XSRPARTI";
const u8 kMapHeader[4] = {0xFE, 0xFC, 0x01, 0x00};
const u8 kMapHeaderLocked[4] = {0xFE, 0xFC, 0x00, 0x00};

namespace {

// Walks from `from` in steps of `step` (+1 or -1) to the first block that is
// not listed, staying inside 0 .. devBlocks - 1. -1 when there is none.
s64 NextFree(const BadBlockMgr::BadBlkTable* list, u32 count, s64 from, int step, u32 devBlocks) {
    for (s64 b = from; b >= 0 && b < (s64)devBlocks; b += step)
        if (!BadBlockList::Contains(list, count, (u32)b)) return b;
    return -1;
}

}  // namespace

bool AllocateSocket(const AllocLayout& L, BadBlockMgr::BadBlkTable* list, u32 count, u32* bottom,
                    u32* top) {
    // Lowest block handed out from the top so far, highest from the bottom.
    s64 lowestTop = (s64)L.devBlocks;
    s64 highestBottom = (s64)L.rbaStart - 1;

    auto takeDown = [&](u32& out) {
        s64 b = NextFree(list, count, lowestTop - 1, -1, L.devBlocks);
        if (b < 0) return false;
        out = (u32)b;
        lowestTop = b;
        return highestBottom < lowestTop;
    };
    auto takeUp = [&](u32& out) {
        s64 b = NextFree(list, count, highestBottom + 1, +1, L.devBlocks);
        if (b < 0) return false;
        out = (u32)b;
        highestBottom = b;
        return highestBottom < lowestTop;
    };

    for (u32 t = 0; t < L.numTop; t++)
        if (!takeDown(top[t])) return false;
    for (u32 k = 0; k < L.numBottom; k++)
        if (!takeUp(bottom[k])) return false;

    for (u32 r = 0; r < count; r++) {
        u32 b = list[r].dwBadBlk;
        if (b < L.noReplaceBelow) {
            list[r].dwReplaceBlk = 0;
        } else if (b < L.unlockedStart) {
            if (!takeDown(list[r].dwReplaceBlk)) return false;
        } else if (b < L.rbaStart) {
            if (!takeUp(list[r].dwReplaceBlk)) return false;
        } else {
            list[r].dwReplaceBlk = b;
        }
    }
    return true;
}

void BuildPcbPage(u8* buf, u32 bufBytes, const char* signature, u32 blockField) {
    std::memset(buf, 0xFF, bufBytes);
    std::memcpy(buf, signature, 8);
    PutLE16(buf + 8, 1);
    PutLE16(buf + 10, (u16)blockField);
    std::memset(buf + 12, 0x00, 8);
}

void BuildPartiPage(u8* buf, u32 bufBytes, const u8* signature, u32 version, u32 count,
                    const PartEntry* entries, u32 mainBytes, u8 tailFill) {
    std::memset(buf, 0xFF, bufBytes);
    if (count > kMaxPartEntries) count = kMaxPartEntries;
    std::memcpy(buf, signature, 8);
    PutLE32(buf + 8, version);
    PutLE32(buf + 12, count);
    for (u32 i = 0; i < count; i++) {
        u8* e = buf + 16 + 16 * i;
        PutLE32(e, entries[i].id);
        PutLE32(e + 4, entries[i].attr);
        PutLE32(e + 8, entries[i].start);
        PutLE32(e + 12, entries[i].length);
    }
    const u32 end = 16 + 16 * count;
    if (mainBytes > bufBytes) mainBytes = bufBytes;
    if (mainBytes > end) std::memset(buf + end, tailFill, mainBytes - end);
}

u32 BuildMapSectors(u8* buf, u32 bufBytes, const BadBlockMgr::BadBlkTable* list, u32 count,
                    u32 lo, u32 hi, u32 rbaStart, u32 sectors, const u8* header) {
    std::memset(buf, 0xFF, bufBytes);
    if (sectors > bufBytes / kSectorBytes) sectors = bufBytes / kSectorBytes;
    for (u32 s = 0; s < sectors; s++) std::memcpy(buf + s * kSectorBytes, header, 4);
    const u32 capacity = sectors * kMapRecordsPerSector;
    u32 n = 0;
    for (u32 r = 0; r < count; r++) {
        u32 b = list[r].dwBadBlk;
        if (b < lo || b >= hi) continue;
        if (n < capacity) {
            u8* rec = buf + (n / kMapRecordsPerSector) * kSectorBytes + 4 +
                      4 * (n % kMapRecordsPerSector);
            PutLE16(rec, (u16)b);
            PutLE16(rec + 2, (u16)(list[r].dwReplaceBlk - rbaStart));
        }
        n++;
    }
    return n;
}

bool SetSpareSmallPage(const u8* page, u8* spare, u32 special_block, u32 rbaStart,
                       u32 pagesPerBlock, u32 devBlocks) {
    if (special_block == 1) return true;
    if (special_block > 6) return false;
    EccGen3(page, false);
    const u8 e0 = ecc_gen[0], e1 = ecc_gen[1], e2 = ecc_gen[2];
    if (special_block == 0 || special_block == 2 || special_block == 3) {
        u32 addr = special_block == 0   ? rbaStart * pagesPerBlock
                   : special_block == 2 ? (devBlocks - 1) * pagesPerBlock
                                        : rbaStart * pagesPerBlock + 2;
        spare[0] = (u8)addr;
        spare[1] = (u8)(addr >> 8);
        spare[2] = (u8)(addr >> 16);
        spare[3] = 0xFE;
        spare[4] = 0xFF;
        spare[5] = 0xFF;
        spare[6] = e0;
        spare[7] = e1;
        spare[8] = e2;
        spare[9] = 0x00;
        spare[10] = 0x00;
        std::memset(spare + 11, 0xFF, 5);
    } else {
        spare[0] = 0xFE;
        spare[1] = 0xFF;
        spare[2] = 0xFF;
        spare[3] = e0;
        spare[4] = e1;
        spare[5] = e2;
        spare[6] = 0x00;
        spare[7] = 0x00;
        std::memset(spare + 8, 0xFF, 5);
    }
    return true;
}

void SetSpareLargePageMarks(u8* spare) {
    static const u8 kMarks[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF};
    std::memcpy(spare, kMarks, sizeof kMarks);
}

bool PairSwapWanted(FlashProgAPI* host, u32 devWordSize) {
    return devWordSize == 2 && host->HostFlagGet(HOST_FLAG_BYTE_SWAP) == 0;
}

void AssembleFourSector(u8* dst, const SectorSrc sectors[4], const u8* const chunkBufs[4],
                        u32 eccMask) {
    for (u32 k = 0; k < 4; k++) {
        u8* sec = dst + k * kSectorBytes;
        switch (sectors[k].kind) {
            case SectorSrc::KEEP:
                break;
            case SectorSrc::COPY:
                std::memcpy(sec, sectors[k].data, kSectorBytes);
                break;
            case SectorSrc::HEADER:
                std::memset(sec, 0xFF, kSectorBytes);
                std::memcpy(sec, sectors[k].data, 4);
                break;
            case SectorSrc::FILL:
                std::memset(sec, 0xFF, kSectorBytes);
                break;
        }
    }
    for (u32 k = 0; k < 4; k++)
        if (chunkBufs[k])
            std::memcpy(dst + kFourSectorMainBytes + k * kChunkBytes,
                        chunkBufs[k] + kFourSectorMainBytes, kChunkBytes);
    for (u32 k = 0; k < 4; k++) {
        if (!(eccMask & (1u << k))) continue;
        EccGen3(dst + k * kSectorBytes, true);
        std::memcpy(dst + kFourSectorMainBytes + k * kChunkBytes + 8, ecc_gen, 3);
    }
}

void AssembleMapPage(u8* dst, u32 dstBytes, const u8* map, const u8* fill) {
    std::memset(dst, 0xFF, dstBytes);
    const SectorSrc::Kind k = fill ? SectorSrc::COPY : SectorSrc::HEADER;
    if (!fill) fill = map;
    const SectorSrc s[4] = {{SectorSrc::COPY, map}, {SectorSrc::COPY, map}, {k, fill}, {k, fill}};
    const u8* const c[4] = {map, map, fill, fill};
    AssembleFourSector(dst, s, c, 0);
}

void AssembleDoubled(u8* dst, const u8* src, u32 pageBytes) {
    std::memcpy(dst, src, pageBytes);
    std::memcpy(dst + kSectorBytes, src, kSectorBytes);
}

}  // namespace Xsr
