#include "bbm_schemes/common/WorkSpaceImage.h"

#include <cstring>

#include "bbm/BadBlockMgr.h"

namespace WorkSpaceImage {

const char* const kTooSmall = "Work Space not large enough, check Database !!!";
const char* const kShortImage = "ImageBufGet Failed";

u8* Get(FlashProgAPI* host, u32 needed, const char* file, u32* size) {
    void* base = nullptr;
    const u32 have = host->WorkSpaceGet(&base);
    if (!base || have < needed) BadBlockMgr::BBErrorReport(host, ERR_CHECK_DATABASE, __LINE__, file, kTooSmall);
    if (size) *size = have;
    return static_cast<u8*>(base);
}

u8* Fetch(FlashProgAPI* host, u32 image_offset, u32 length, const char* file, u32 needed) {
    if (needed < length) needed = length;
    u8* ws = Get(host, needed, file);
    Read(host, image_offset, ws, length, file);
    return ws;
}

bool TryRead(FlashProgAPI* host, u32 image_offset, u8* dst, u32 length) {
    u8* got = dst;
    if (host->ImageBufGet(image_offset, &got, length) < length || !got) return false;
    // The host may hand the bytes back in its own buffer.
    if (got != dst) std::memmove(dst, got, length);
    return true;
}

void Read(FlashProgAPI* host, u32 image_offset, u8* dst, u32 length, const char* file) {
    if (!TryRead(host, image_offset, dst, length))
        BadBlockMgr::BBErrorReport(host, ERR_ALGO_UNSUPPORTED, __LINE__, file, kShortImage);
}

}  // namespace WorkSpaceImage
