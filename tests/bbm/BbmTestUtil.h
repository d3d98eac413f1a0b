// Shared helpers of the scheme-framework tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "platform/heap.h"
#include "tests/support/HostErrorExpect.h"
#include "tests/support/LmTestEnv.h"
#include "tests/support/SchemeFixture.h"


// Calls HeapRefuseFrom(0) after each test, ahead of the base class teardown, so a test's heap
// refusal setting does not carry over.
class BbmTest : public LmTestEnv {
protected:
    void TearDown() override {
        HeapRefuseFrom(0);
        LmTestEnv::TearDown();
    }
};
