#include "bbm_schemes/vendor_fs/MtkImage.h"

#include <cstdio>

#include "bbm/BadBlockMgr.h"
#include "bbm_schemes/common/WorkSpaceImage.h"

void MtkImage::Read(u64 offset, u32 length, u8* dst, const char* what) const {
    if (!Inside(offset, length)) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "bad image content: %s lies outside the image", what);
        BadBlockMgr::BBErrorReport(m_host, ERR_ALGO_UNSUPPORTED, __LINE__, m_file, msg);
    }
    if (!TryRead(offset, length, dst))
        BadBlockMgr::BBErrorReport(m_host, ERR_ALGO_UNSUPPORTED, __LINE__, m_file,
                                   WorkSpaceImage::kShortImage);
}

bool MtkImage::TryRead(u64 offset, u32 length, u8* dst) const {
    if (!Inside(offset, length)) return false;
    if (length == 0) return true;
    // The host addresses the image with 32-bit offsets: bytes beyond them
    // cannot be delivered.
    if (offset > 0xFFFFFFFFull) return false;
    if (!WorkSpaceImage::TryRead(m_host, (u32)offset, dst, length)) return false;
    if (m_swap) BadBlockMgr::SwapEndianBuff(dst, length);
    return true;
}

u32 MtkImage::ReadLE32(u64 offset, const char* what) const {
    u8 b[4];
    Read(offset, 4, b, what);
    return GetLE32(b);
}
