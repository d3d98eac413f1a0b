#include "bbm_schemes/tables/ImxBootStructure.h"

#include <cstdio>
#include <cstring>

#include "bbm/BadBlockList.h"
#include "bbm_schemes/common/WorkSpaceImage.h"

namespace ImxBoot {

void MapSkipAndEnd(BadBlockMgr& mgr, PartitionCore::PerDutBlockMap& map, u32 end_blocks,
                   const char* file) {
    const u32 dev = mgr.m_dev_blocks;
    const u32 front = dev - mgr.m_blk_bad_max;  // the base keeps the limit below dev
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        u32* m = map[d];
        const BadBlockMgr::BadBlkTable* list = mgr.m_bad_blk_table[d];
        const u32 listed = mgr.m_bad_blk_cnt[d];
        for (u32 b = 0; b < dev; ++b) m[b] = PartitionCore::MAP_UNMAPPED;
        for (u32 b = 0; b < front; ++b) {
            const u64 phys = BadBlockList::SkipTarget(list, listed, b, 0);
            if (phys >= dev) BadBlockMgr::BBErrorReport(mgr.m_flash_api_p, ERR_OUT_OF_RANGE, __LINE__, file, nullptr);
            m[b] = (u32)phys;
        }
        for (u32 k = 1; k <= end_blocks && k <= dev; ++k) {
            const s64 phys = BadBlockList::SkipDownTarget(list, listed, dev, k);
            m[dev - k] = phys < 0 ? PartitionCore::MAP_UNMAPPED : (u32)phys;
        }
    }
}

void BootCopies::Clear() {
    for (Entry& e : m_entry) e = Entry{KIND_UNUSED, 0};
    m_ws = nullptr;
    m_geo = Geometry{0, 0, 0};
    m_page_bytes = 0;
}

void BootCopies::Load(FlashProgAPI* host, const Geometry& geo, u32 page_bytes, u32 image_offset,
                      const char* file) {
    m_geo = geo;
    m_page_bytes = page_bytes;
    m_ws = WorkSpaceImage::Fetch(host, image_offset, geo.area_bytes, file,
                                 geo.area_bytes * (1 + MAX_SOCKET_NUM));
}

u32 BootCopies::ImageWord(u32 x) const {
    u32 v = 0;
    View(m_ws).Get(x, &v);
    return v;
}

void BootCopies::ReadEntries(FlashProgAPI* host, u32 dev_blocks, const char* file) {
    for (u32 j = 0; j < ENTRIES; ++j) {
        Entry& e = m_entry[j];
        e.kind = ImageWord(ENTRY0 + ENTRY_STEP * j + ENTRY_KIND);
        e.block = ImageWord(ENTRY0 + ENTRY_STEP * j + ENTRY_BLOCK);
        if (e.kind != KIND_UNUSED && e.block >= dev_blocks) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "Boot structure entry %u names block %u beyond the device.",
                          (unsigned)j, (unsigned)e.block);
            BadBlockMgr::BBErrorReport(host, ERR_ALGO_UNSUPPORTED, __LINE__, file, msg);
        }
    }
}

void BootCopies::RefreshCopies() {
    if (!m_ws) return;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) std::memcpy(Copy(d), m_ws, m_geo.area_bytes);
}

void BootCopies::Patch(u32 d, const u32* map, u32 reserve_phys, u32 bad_count, const Field* extra,
                       u32 extras) {
    DpsHeaderWords hdr = View(Copy(d));
    for (u32 i = 0; i < extras; ++i) hdr.Put(extra[i].offset, extra[i].value);
    hdr.Put(FIELD_RESERVE_BLOCK, reserve_phys);
    hdr.Put(FIELD_BAD_COUNT, bad_count);
    for (u32 j = 0; j < ENTRIES; ++j)
        if (m_entry[j].kind != KIND_UNUSED)
            hdr.Put(ENTRY0 + ENTRY_STEP * j + ENTRY_BLOCK, map[m_entry[j].block]);
}

// ---- the frame ----

BootStructureSkip::BootStructureSkip(BB_SCHEME_CTOR_ARGS, const char* file)
    : PartitionMapFrame<BBMgr_Skip>(BB_SCHEME_CTOR_PASS, file, nullptr) {
    m_boot.Clear();
}

u32 BootStructureSkip::ReserveStart() {
    if (m_dev_blocks < m_blk_bad_max + 2 * END_BLOCKS)
        BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_file,
                      "Too few blocks for the boot blocks and the bad-block reserve.");
    return m_dev_blocks - m_blk_bad_max - END_BLOCKS;
}

void BootStructureSkip::SelectBootBlocks(bool select_front) {
    const u32 reserve = ReserveStart();
    const u32 last4 = m_dev_blocks - END_BLOCKS;
    for (u32 b = 0; b < m_dev_blocks; ++b) {
        if (b < reserve && !select_front) continue;
        m_flash_api_p->BlockEnableSet(BLK_LIST_PROGRAM, b, (b < reserve || b >= last4) ? 1 : 0);
    }
    m_flash_api_p->BlockEnableCommit();
}

void BootStructureSkip::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    m_boot.RefreshCopies();
}

void BootStructureSkip::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                    ImagePageInfo& info) {
    PartitionMapFrame<BBMgr_Skip>::PageDataGet(block, page, mode, data, info);
    if (block < m_dev_blocks - END_BLOCKS || page >= m_boot.Pages() || !m_boot.Loaded()) return;
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d)
        data[d] = m_block_map.Unmapped(d, block, m_dev_blocks) ? nullptr : m_boot.CopyPage(d, page);
}

void BootStructureSkip::MapBlocks() {
    MapSkipAndEnd(*this, m_block_map, END_BLOCKS, m_file);
    if (!m_boot.Loaded()) return;
    const BootCopies::Field* extra = nullptr;
    const u32 extras = ExtraFields(&extra);
    const u32 reserve = ReserveStart();
    for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
        const u32* map = m_block_map[d];
        m_boot.Patch(d, map, map[reserve], m_bad_blk_cnt[d], extra, extras);
        SealCopy(d);
    }
}

}  // namespace ImxBoot
