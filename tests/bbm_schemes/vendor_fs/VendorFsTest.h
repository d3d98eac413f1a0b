// Scheme-interface tests of the vendor file-system schemes: a fixture that
// builds one SchemeFixture at a time (on the host of the test environment,
// given back before it), and the page a socket received at an address.
#pragma once

#include <array>
#include <memory>
#include <vector>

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
    void TearDown() override {
        fx_.reset();
        LmTestEnv::TearDown();
    }
    std::unique_ptr<SchemeFixture> fx_;
};
