// Flash algorithm base: the device operations of the host's table after the
// BrennAlgorithm slots, declared in slot order. Every operation an algorithm
// does not provide reports error class 33 (not supported) to the host.
#pragma once

#include "BrennAlgorithm.h"

class FlashAlg : public BrennAlgorithm {
public:
    FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors);
    // For derived families that set their own type.
    FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, AlgorithmTypes::ALGO_TYPE_E type,
             PROG_API_TYPE_E apiType);

    void ProgApiPtrSet(ProgAPI* p) override;
    int PowerUp() override;
    int PowerDown() override;

    // ---- table slots 8..25 ----
    virtual bool IDCheck();
    virtual int BlankCheck();
    virtual int Erase();
    virtual int Program();
    virtual int Protect();
    virtual int Verify();
    virtual DEVSECTORS* GetDevSectors();
    virtual u32 GetNumSectors();
    virtual int Read();
    virtual int Function1(void* arg, int n);
    virtual int Function2(void* arg, int n);
    virtual int Function3(void* arg, int n);
    virtual int Op1(void* arg, int n);
    virtual int Op2(void* arg, int n);
    virtual int Op3(void* arg, int n);
    virtual int EraseBlock(int block);
    virtual int ProgramBlock(int block);
    virtual int ProtectBlock(int block);
    // After ProtectBlock: frees the object only when asked to delete. May
    // let a host error report through (a destructor may report).
    virtual ~FlashAlg() noexcept(false);

    FlashProgAPI* m_flashprogapi_p;
    DEVSECTORS* m_devsectors_p;

protected:
    // Reports class 33 (no message) for an operation left to the defaults.
    void NotSupported(u16 line, const char* file);
};
