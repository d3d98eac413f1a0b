/*
 * Supplies default bodies for the device operations of the host's table, so that a derived
 * algorithm overrides just what its device can do. The constructors store the device tables and
 * leave the host pointer null; ProgApiPtrSet fills it in later. An operation left to its default
 * ends in NotSupported, which picks the reporting channel by whether that pointer is set.
 */
#include "FlashAlg.h"

#include "host_link/LM_Phapi.h"

namespace {
const char kFile[] = "include/FlashAlg";
}

FlashAlg::FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors)
    : FlashAlg(parms, pins, sectors, AlgorithmTypes::ALGO_TYPE_FLASH, API_TYPE_FLASHPROGAPI) {}

FlashAlg::FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, AlgorithmTypes::ALGO_TYPE_E type,
                   PROG_API_TYPE_E apiType)
    : BrennAlgorithm(parms, pins, type, apiType), m_flashprogapi_p(nullptr), m_devsectors_p(sectors) {}

FlashAlg::~FlashAlg() noexcept(false) {}

void FlashAlg::NotSupported(u16 line, const char* file) {
    // Before ProgApiPtrSet has run there is no host object to report to, so the services' own
    // throw carries the same class, line and file.
    if (m_flashprogapi_p)
        m_flashprogapi_p->ErrorReport(ERR_NOT_SUPPORTED, line, file, nullptr);
    else
        LM_Phapi::ExceptionThrow(ERR_NOT_SUPPORTED, line, file, nullptr);
}

void FlashAlg::ProgApiPtrSet(ProgAPI* p) {
    BrennAlgorithm::ProgApiPtrSet(p);
    m_flashprogapi_p = p;
}

int FlashAlg::PowerUp() {
    // Line and file are what tell one unsupported operation from another, as the report carries no
    // text. The return value would matter only if the report came back.
    NotSupported(__LINE__, kFile);
    return 0;
}
int FlashAlg::PowerDown() {
    NotSupported(__LINE__, kFile);
    return 0;
}
bool FlashAlg::IDCheck() {
    NotSupported(__LINE__, kFile);
    return false;
}
int FlashAlg::BlankCheck() {
    NotSupported(__LINE__, kFile);
    return ALG_RES_FAILED;
}
int FlashAlg::Erase() {
    NotSupported(__LINE__, kFile);
    return ALG_RES_FAILED;
}
int FlashAlg::Program() {
    NotSupported(__LINE__, kFile);
    return ALG_RES_FAILED;
}
int FlashAlg::Protect() {
    NotSupported(__LINE__, kFile);
    return ALG_RES_FAILED;
}
int FlashAlg::Verify() {
    NotSupported(__LINE__, kFile);
    return ALG_RES_FAILED;
}
DEVSECTORS* FlashAlg::GetDevSectors() { return m_devsectors_p; }
// Without a parameter record the device counts as having no sectors, so a loop over them does
// nothing.
u32 FlashAlg::GetNumSectors() { return m_devparms_p ? m_devparms_p->NumSectors : 0; }
int FlashAlg::Read() {
    NotSupported(__LINE__, kFile);
    return ALG_RES_FAILED;
}
int FlashAlg::Function1(void*, int) {
    NotSupported(__LINE__, kFile);
    return 0;
}
int FlashAlg::Function2(void*, int) {
    NotSupported(__LINE__, kFile);
    return 0;
}
int FlashAlg::Function3(void*, int) {
    NotSupported(__LINE__, kFile);
    return 0;
}
int FlashAlg::Op1(void*, int) {
    NotSupported(__LINE__, kFile);
    return 0;
}
int FlashAlg::Op2(void*, int) {
    NotSupported(__LINE__, kFile);
    return 0;
}
int FlashAlg::Op3(void*, int) {
    NotSupported(__LINE__, kFile);
    return 0;
}
int FlashAlg::EraseBlock(int) {
    NotSupported(__LINE__, kFile);
    return 0;
}
int FlashAlg::ProgramBlock(int) {
    NotSupported(__LINE__, kFile);
    return 0;
}
int FlashAlg::ProtectBlock(int) {
    NotSupported(__LINE__, kFile);
    return 0;
}
