#include "bbm_schemes/vendor_fs/MtkImage.h"

#include <cstdio>
#include <cstring>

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
    u8* got = dst;
    if (m_host->ImageBufGet((u32)offset, &got, length) < length || !got) return false;
    // The host may hand the bytes back in its own buffer.
    if (got != dst) std::memmove(dst, got, length);
    if (m_swap) BadBlockMgr::SwapEndianBuff(dst, length);
    return true;
}

u32 MtkImage::ReadLE32(u64 offset, const char* what) const {
    u8 b[4];
    Read(offset, 4, b, what);
    return GetLE32(b);
}
