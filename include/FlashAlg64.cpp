/*
 * Joins the image-paging, flash and 64-bit parts into one object whose operations, until a device
 * family overrides them, only report themselves as unsupported. The reports go through FlashAlg's
 * NotSupported. Operations that FlashAlg already defaults are overridden again so that a report
 * names this module's file string and line. The image-less Program, Verify and Read are not, and
 * still report under FlashAlg's string.
 */
#include "FlashAlg64.h"

namespace {
const char kFile[] = "include/FlashAlg64";
}

// The out pointer is cleared before the answer, so a caller that passes one does not read a stale
// value. ALG_SUPPORT_TIDE_STREAM gets false here.
bool AlgImagePaging::IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) {
    if (out) *out = nullptr;
    return query == AlgorithmTypes::ALG_SUPPORT_BASIC;
}

// The bases are constructed in the order the class lists them, whatever the order written here.
// The type argument lets a derived family pass its own code down to the BrennAlgorithm part.
FlashAlg64::FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, DEVSECTORGROUPS* groups,
                       DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E type)
    : AlgImagePaging(), FlashAlg(parms, pins, sectors, type, API_TYPE_FLASHPROGAPI), Alg64(groups, parms64) {}

FlashAlg64::~FlashAlg64() noexcept(false) {}

int FlashAlg64::Program(ImagePageInfo&) {
    NotSupported(__LINE__, kFile);
    return ALG_RES_FAILED;
}
int FlashAlg64::Verify(ImagePageInfo&) {
    NotSupported(__LINE__, kFile);
    return ALG_RES_FAILED;
}
int FlashAlg64::VerifySecProt() {
    NotSupported(__LINE__, kFile);
    return ALG_RES_FAILED;
}
int FlashAlg64::Read(ImagePageInfo&) {
    NotSupported(__LINE__, kFile);
    return ALG_RES_FAILED;
}
int FlashAlg64::ReadSecProt() {
    NotSupported(__LINE__, kFile);
    return ALG_RES_FAILED;
}
int FlashAlg64::PowerUp() {
    NotSupported(__LINE__, kFile);
    return 0;
}
int FlashAlg64::PowerDown() {
    NotSupported(__LINE__, kFile);
    return 0;
}
bool FlashAlg64::IDCheck() {
    NotSupported(__LINE__, kFile);
    return false;
}
int FlashAlg64::BlankCheck() {
    NotSupported(__LINE__, kFile);
    return ALG_RES_FAILED;
}
int FlashAlg64::Erase() {
    NotSupported(__LINE__, kFile);
    return ALG_RES_FAILED;
}
int FlashAlg64::Protect() {
    NotSupported(__LINE__, kFile);
    return ALG_RES_FAILED;
}
int FlashAlg64::Function1(void*, int) {
    NotSupported(__LINE__, kFile);
    return 0;
}
int FlashAlg64::Function2(void*, int) {
    NotSupported(__LINE__, kFile);
    return 0;
}
int FlashAlg64::Function3(void*, int) {
    NotSupported(__LINE__, kFile);
    return 0;
}
int FlashAlg64::Op1(void*, int) {
    NotSupported(__LINE__, kFile);
    return 0;
}
int FlashAlg64::Op2(void*, int) {
    NotSupported(__LINE__, kFile);
    return 0;
}
int FlashAlg64::Op3(void*, int) {
    NotSupported(__LINE__, kFile);
    return 0;
}
int FlashAlg64::EraseBlock(int) {
    NotSupported(__LINE__, kFile);
    return 0;
}
int FlashAlg64::ProgramBlock(int) {
    NotSupported(__LINE__, kFile);
    return 0;
}
int FlashAlg64::ProtectBlock(int) {
    NotSupported(__LINE__, kFile);
    return 0;
}
