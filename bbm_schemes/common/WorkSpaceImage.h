// The host's work space filled with a range of the image: schemes that need
// image bytes outside the page being programmed (a boot block copied to
// other blocks, a boot structure patched per socket, a table read from the
// image) fetch them once at Initialize into the work space the host lends
// the algorithm for the job. The work space stays the host's; nothing here
// frees it.
#pragma once

#include "FlashProgAPI.h"
#include "nand_types.h"

namespace WorkSpaceImage {

// Text of a work space smaller than a scheme needs (class 545).
extern const char* const kTooSmall;  // "Work Space not large enough, check Database !!!"
// Text of an image that delivers fewer bytes than asked (class 552), as the
// pre-program pass reports it.
extern const char* const kShortImage;  // "ImageBufGet Failed"

// The host's work space, which must hold `needed` bytes: a smaller one, or
// none, is class 545 kTooSmall through the host's error report with `file`.
// *size (when given) receives its size.
u8* Get(FlashProgAPI* host, u32 needed, const char* file, u32* size = nullptr);

// Copies `length` image bytes from image byte offset `image_offset` to the
// start of the host's work space and returns the work space. The work space
// must hold `needed` bytes (at least `length`; a scheme that works further
// into the work space names its whole need): a smaller one, or none, is
// class 545 kTooSmall. Fewer bytes than `length` delivered is class 552
// kShortImage. Both go through the host's error report with `file`.
u8* Fetch(FlashProgAPI* host, u32 image_offset, u32 length, const char* file, u32 needed = 0);

// The image read of Fetch into the scheme's own buffer: `length` image
// bytes from `image_offset` to dst. Fewer bytes delivered is class 552
// kShortImage, reported with `file`.
void Read(FlashProgAPI* host, u32 image_offset, u8* dst, u32 length, const char* file);
// The same read without a report: false when fewer bytes are delivered
// (dst is then incomplete).
bool TryRead(FlashProgAPI* host, u32 image_offset, u8* dst, u32 length);

}  // namespace WorkSpaceImage
