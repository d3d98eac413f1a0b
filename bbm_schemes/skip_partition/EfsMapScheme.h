// The frame of the EFS schemes: a boot/code partition skipped from block 0,
// padding that absorbs its bad blocks, and the image's file-system part,
// from its "EFS: Image Start block", placed from the device's "EFS: Device
// Start block" on, skipping bad blocks. One map per DUT in host memory.
#pragma once

#include <cstdio>

#include "bbm/BadBlockList.h"
#include "bbm/BadBlockMgr.h"
#include "bbm_schemes/common/PartitionCore.h"

template <class Base>
class EfsMapScheme : public Base {
public:
    using Base::BlockNumTranslate;
    // physical[d] = the DUT's map entry; a logical block without one takes
    // the entry of the block just below the image's file-system part (none
    // when the padding is not empty). Checked as PerDutBlockMap::Translate.
    void BlockNumTranslate(u32 logical, u32* physical) override {
        const u32 fallback = m_ImageFSStart > 0 ? m_ImageFSStart - 1 : PartitionCore::MAP_UNMAPPED;
        m_block_map.Translate(this->m_flash_api_p, logical, physical, this->m_dev_blocks, m_file,
                              fallback);
    }

    void Initialize() override {
        BadBlockMgr::Initialize();
        FlashProgAPI* host = this->m_flash_api_p;
        for (int i = 0; i < 3; ++i) {
            u32 v = 0;
            if (host->FeatureValueGet(m_option_names[i], &v)) *OptionValue(i) = v;
        }
        if ((s32)m_DeviceFSStart < (s32)m_ImageFSStart || m_DeviceFSStart < m_ImageFSStart)
            this->BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_file,
                                "Device FS start is less than the Image FS start.");
        // The boot partition ends at or before the image's file-system
        // part, and the file-system area begins inside the device.
        char msg[128];
        if (m_BootSize > m_ImageFSStart) {
            std::snprintf(msg, sizeof msg, "EFS: Boot/Code Partition Size %u exceeds the EFS: Image "
                          "Start block %u.", (unsigned)m_BootSize, (unsigned)m_ImageFSStart);
            this->BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_file, msg);
        }
        if (m_DeviceFSStart >= this->m_dev_blocks) {
            std::snprintf(msg, sizeof msg, "EFS: Device Start block %u lies beyond the device's %u "
                          "blocks.", (unsigned)m_DeviceFSStart, (unsigned)this->m_dev_blocks);
            this->BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_file, msg);
        }
        m_FSPadding = m_DeviceFSStart - m_BootSize;
        m_block_map.Allocate(host, this->m_dev_blocks, m_file);
        // The padding carries no data.
        for (u32 b = m_BootSize; b < m_ImageFSStart; ++b) host->BlockEnableSet(BLK_LIST_PROGRAM, b, 0);
    }

    // The scheme's own check of each DUT after the base checks passed; a
    // DUT whose failure the host answers with 0 stops the operation and no
    // maps are built.
    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        bool stop = false;
        for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
            char text[160];
            text[0] = '\0';
            CheckDut(d, text, sizeof text);
            if (text[0] != '\0' && this->FailDut(d, text)) stop = true;
        }
        if (!stop) MapBlocks();
        return stop;
    }

    // Every DUT's map: the boot/code partition skipped from block 0, the
    // padding without blocks, the file-system part skipped from the device
    // start block, for the logical blocks below NumBlocksProgGet().
    virtual void MapBlocks() {
        for (u32 d = 0; d < MAX_SOCKET_NUM; ++d) {
            u32* map = m_block_map[d];
            if (!map) this->BBErrorReport(ERR_ALGO_FAIL, __LINE__, m_file, PartitionCore::PerDutBlockMap::kNoMemory);
            for (u32 k = 0; k < this->m_dev_blocks; ++k) map[k] = PartitionCore::MAP_UNMAPPED;
            const BadBlockMgr::BadBlkTable* list = this->m_bad_blk_table[d];
            const u32 listed = list ? this->m_bad_blk_cnt[d] : 0;
            if (m_BootSize > 0) PartitionCore::SkipMapPartition(map, 0, m_BootSize - 1, list, listed);
            MapPadding(d, map, list, listed);
            const u32 blocks = this->NumBlocksProgGet();
            if (m_ImageFSStart < blocks)
                PartitionCore::SkipMapFrom(map, m_ImageFSStart, blocks - 1, m_DeviceFSStart, list,
                                           listed);
        }
    }

    u32 m_ImageFSStart;   // "EFS: Image Start block"
    u32 m_DeviceFSStart;  // "EFS: Device Start block"
    u32 m_FSPadding;      // m_DeviceFSStart - m_BootSize
    u32 m_BootSize;       // "EFS: Boot/Code Partition Size"
    const char* m_option_names[3];
    PartitionCore::PerDutBlockMap m_block_map;

protected:
    EfsMapScheme(BB_SCHEME_CTOR_ARGS, const char* file)
        : Base(BB_SCHEME_CTOR_PASS),
          m_ImageFSStart(1023),
          m_DeviceFSStart(1023),
          m_FSPadding(0),
          m_BootSize(900),
          m_option_names{"EFS: Device Start block", "EFS: Image Start block",
                         "EFS: Boot/Code Partition Size"},
          m_file(file) {}

    // Puts DUT d's failure text, if any, into text.
    virtual void CheckDut(u32 d, char* text, size_t len) = 0;
    // The padding's map entries (none by default).
    virtual void MapPadding(u32 d, u32* map, const BadBlockMgr::BadBlkTable* list, u32 listed) {
        (void)d; (void)map; (void)list; (void)listed;
    }
    // More of DUT d's listed bad blocks at or below the device's file-system
    // start than the padding holds.
    void CheckPadding(u32 d, char* text, size_t len) {
        const u32 n = BadBlockList::CountInRange(this->m_bad_blk_table[d], this->m_bad_blk_cnt[d], 0,
                                                 m_DeviceFSStart);
        if (n > m_FSPadding)
            std::snprintf(text, len, "There are too many bad blocks before the FS start on the device "
                          "need:%d blocks of padding on DUT%d \n", (int)m_FSPadding,
                          (int)BadBlockMgr::SocketNumChange(d + 1));
    }

    const char* m_file;

private:
    u32* OptionValue(int i) {
        return i == 0 ? &m_DeviceFSStart : i == 1 ? &m_ImageFSStart : &m_BootSize;
    }
};
