// End-to-end fixture for the standard NAND algorithm: the whole simulated
// programmer (host, processor, controller, four devices), a test device
// definition, and the algorithm built and handed the host as the handshake
// does; the test then drives the host operations through the algorithm's
// interface parts as the host would.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ImagePageInfo.h"
#include "host_link/LM_Phapi.h"
#include "platform/bus.h"
#include "sim/SimBoard.h"
#include "stdnand/StdNand.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/HostLog.h"
#include "tests/support/SkipModel.h"
#include "tests/support/devices/TestDevices.h"

class StdNandTest : public ::testing::Test {
protected:
    void TearDown() override;

    // Builds the board with dev's geometry in all four sockets and the
    // algorithm for dev; sets "Bad block handling type" to scheme.
    void Boot(const TestDevice& dev, u32 scheme, bool use8BitMarks = false,
              SimFpgaVariant variant = SimFpgaVariant::Standard);

    // Host operations through the interface parts.
    void Initialize() { Host()->Initialize(); }
    int PowerUp() { return Host()->PowerUp(); }
    int PowerDown() { return Host()->PowerDown(); }
    bool IDCheck() { return Flash()->IDCheck(); }
    int Erase() { return Flash()->Erase(); }
    int BlankCheck() { return Flash()->BlankCheck(); }
    int Program(ImagePageInfo& i) { return Paging()->Program(i); }
    int Verify(ImagePageInfo& i) { return Paging()->Verify(i); }
    int Read(ImagePageInfo& i) { return Paging()->Read(i); }

    BrennAlgorithm* Host() { return host_part; }
    FlashAlg* Flash() { return static_cast<FlashAlg*>(host_part); }
    AlgImagePaging* Paging() { return static_cast<AlgImagePaging*>(alg); }

    // Image of `blocks` blocks: a pseudo-random main area, erased spare area
    // but for two tag words clear of the mark word.
    std::vector<u8> MakeImage(u32 blocks, u32 seed = 1) const;
    ImagePageInfo Slice(std::vector<u8>& image, u32 firstBlock, u32 blocks) const;
    // The job: Initialize, PowerUp, Erase, Program, Verify (results kept).
    void RunJob(std::vector<u8>& image, bool powerDown = true);
    // After RunJob: erase, program and verify answered 0, and the host
    // recorded no socket failure and no error report.
    void ExpectJobPassed();

    // Bytes of one page of the image.
    std::vector<u8> ImagePage(const std::vector<u8>& image, u32 block, u32 page) const;
    u32 PageBytes() const { return dev.geometry.PageBytes(); }
    u32 BlockBytes() const { return PageBytes() * dev.geometry.pagesPerBlock; }

    SimNand& Dut(int k) { return board->dut(k); }
    SimBoardHost& host() { return board->host; }

    TestDevice dev;
    std::unique_ptr<SimBoard> board;
    StdNand* alg = nullptr;
    BrennAlgorithm* host_part = nullptr;
    int eraseResult = -1, programResult = -1, verifyResult = -1;
};
