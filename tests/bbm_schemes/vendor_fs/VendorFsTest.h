// Scheme-interface tests of the vendor file-system schemes: a fixture that
// builds one SchemeFixture at a time (on the host of the test environment,
// given back before it), and the page a socket received at an address.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/HostErrorExpect.h"
#include "tests/support/LmTestEnv.h"
#include "tests/support/SchemeFixture.h"

typedef std::array<SchemeFixture::Socket, MAX_SOCKET_NUM> Sockets;

// What socket d received at (block, page); empty when nothing.
inline std::vector<u8> At(const Sockets& s, int d, u32 block, u32 page) {
    auto it = s[d].pages.find({block, page});
    return it == s[d].pages.end() ? std::vector<u8>() : it->second.data;
}

class VendorFsTest : public LmTestEnv {
protected:
    // A new fixture on g (the previous one destroyed first), with the
    // fixture's image unless withImage is false.
    SchemeFixture& Make(const SchemeGeometry& g, bool withImage = true) {
        fx_.reset();
        fx_ = std::make_unique<SchemeFixture>(host, g);
        if (withImage) fx_->MakeImage();
        return *fx_;
    }
    // Scheme id built on g with the host refusing its n-th memory request
    // from here on, for each n in [first, last]: class 553 with `text`, and
    // every buffer given back once the scheme is gone.
    void ExpectEachAllocRefused(u32 id, const SchemeGeometry& g, u64 first, u64 last, const char* text) {
        for (u64 n = first; n <= last; ++n) {
            SCOPED_TRACE("host memory request " + std::to_string(n));
            const size_t mem = host.HostMemOutstanding();
            SchemeFixture& f = Make(g, false);
            host.FailHostMemAfter(host.CallCount("HostMemAlloc") + n);
            EXPECT_HOST_ERROR(f.Build(id), ERR_ALGO_FAIL, text);
            host.FailHostMemAfter(0);
            fx_.reset();
            EXPECT_EQ(mem, host.HostMemOutstanding());
        }
    }
    void TearDown() override {
        fx_.reset();
        LmTestEnv::TearDown();
    }
    std::unique_ptr<SchemeFixture> fx_;
};
