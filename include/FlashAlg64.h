// Flash algorithm over the three interface parts, in this order:
// AlgImagePaging (begins the object, primary table), FlashAlg (the part whose
// BrennAlgorithm pointer the host holds) and Alg64. The host finds the
// AlgImagePaging part directly before the FlashAlg part.
#pragma once

#include "Alg64.h"
#include "AlgImagePaging.h"
#include "FlashAlg.h"

class FlashAlg64 : public AlgImagePaging, public FlashAlg, public Alg64 {
public:
    FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, DEVSECTORGROUPS* groups = nullptr,
               DEVPARMS_64* parms64 = nullptr,
               AlgorithmTypes::ALGO_TYPE_E type = AlgorithmTypes::ALGO_TYPE_FLASH64);
    // Destroys the parts in the order Alg64, FlashAlg, AlgImagePaging.
    ~FlashAlg64() noexcept(false) override;

    // ---- primary table: after the AlgImagePaging slots ----
    int Program(ImagePageInfo& info) override;
    int Verify(ImagePageInfo& info) override;
    int VerifySecProt() override;
    int Read(ImagePageInfo& info) override;
    // New slot right after IsSupported.
    virtual int ReadSecProt();

    // ---- FlashAlg table defaults (class 33, file include/FlashAlg64) ----
    int PowerUp() override;
    int PowerDown() override;
    bool IDCheck() override;
    int BlankCheck() override;
    int Erase() override;
    int Protect() override;
    int Function1(void* arg, int n) override;
    int Function2(void* arg, int n) override;
    int Function3(void* arg, int n) override;
    int Op1(void* arg, int n) override;
    int Op2(void* arg, int n) override;
    int Op3(void* arg, int n) override;
    int EraseBlock(int block) override;
    int ProgramBlock(int block) override;
    int ProtectBlock(int block) override;

    // The image-less Program, Verify and Read stay FlashAlg's.
    using FlashAlg::Program;
    using FlashAlg::Verify;
    using FlashAlg::Read;
};
