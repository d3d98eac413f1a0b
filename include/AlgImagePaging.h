// Image-paging interface part: the host's Program, Verify and Read given a
// slice of the image. In a FlashAlg64 object this part begins the object and
// carries the primary table; the virtuals are declared in slot order.
#pragma once

#include "ImagePageInfo.h"
#include "nand_types.h"

class AlgImagePaging {
public:
    // ---- table slots: destructor, Program, Verify, VerifySecProt, Read, IsSupported ----
    virtual ~AlgImagePaging() noexcept(false) {}
    virtual int Program(ImagePageInfo& info) = 0;
    virtual int Verify(ImagePageInfo& info) = 0;
    virtual int VerifySecProt() = 0;
    virtual int Read(ImagePageInfo& info) = 0;
    // out (when given) is set to null; true only for ALG_SUPPORT_BASIC.
    virtual bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out);
};
