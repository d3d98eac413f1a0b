#include "bbm_schemes/common/WorkSpaceImage.h"

#include <cstring>

#include "bbm/BadBlockMgr.h"

namespace WorkSpaceImage {

const char* const kTooSmall = "Work Space not large enough, check Database !!!";
const char* const kShortImage = "ImageBufGet Failed";

u8* Fetch(FlashProgAPI* host, u32 image_offset, u32 length, const char* file, u32 needed) {
    if (needed < length) needed = length;
    void* base = nullptr;
    const u32 size = host->WorkSpaceGet(&base);
    if (!base || size < needed)
        BadBlockMgr::BBErrorReport(host, ERR_CHECK_DATABASE, __LINE__, file, kTooSmall);
    u8* ws = static_cast<u8*>(base);
    u8* dst = ws;
    if (host->ImageBufGet(image_offset, &dst, length) < length || !dst)
        BadBlockMgr::BBErrorReport(host, ERR_ALGO_UNSUPPORTED, __LINE__, file, kShortImage);
    // The host may hand the bytes back in its own buffer.
    if (dst != ws) std::memmove(ws, dst, length);
    return ws;
}

}  // namespace WorkSpaceImage
