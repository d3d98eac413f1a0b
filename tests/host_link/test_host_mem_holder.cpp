// The scoped holder of host memory: every block the host gave comes back
// exactly once, on leaving the scope, on the host's error report unwinding
// through it, on a new Take, and only from the holder that owns it last.
#include <gtest/gtest.h>

#include "include/HostMemHolder.h"
#include "sim/SimHost.h"

namespace {

TEST(HostMemHolderTest, EveryBlockGoesBackOnceWhateverEndsTheScope) {
    SimHost host;
    {
        HostMemHolder a(&host, 64);
        ASSERT_TRUE(a);
        HostMemHolder b = std::move(a);  // moved: only b gives it back
        EXPECT_FALSE(a);
        EXPECT_TRUE(b.Take(&host, 32));  // the first block goes back now
        EXPECT_EQ(host.HostMemOutstanding(), 1u);
    }
    EXPECT_EQ(host.HostMemOutstanding(), 0u);
    EXPECT_EQ(host.CallCount("HostMemFree"), 2u);

    try {
        HostMemHolder held(&host, 16);
        host.ErrorReport(553, 1, "file", "unwinds");
    } catch (const HostError&) {
    }
    EXPECT_EQ(host.HostMemOutstanding(), 0u);

    // Adopted memory is given back unless released to its next owner.
    void* p = host.HostMemAlloc(8);
    { HostMemHolder adopted = HostMemHolder::Adopt(&host, p); }
    EXPECT_EQ(host.HostMemOutstanding(), 0u);
    p = host.HostMemAlloc(8);
    {
        HostMemHolder adopted = HostMemHolder::Adopt(&host, p);
        EXPECT_EQ(adopted.Release(), p);
    }
    EXPECT_EQ(host.HostMemOutstanding(), 1u);
    host.HostMemFree(p);

    // A refused allocation leaves the holder empty and gives nothing back.
    host.FailHostMemAfter(1);
    HostMemHolder refused(&host, 8);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.get(), nullptr);
}

// A typed holder: holding a new block gives the old one back, holding the
// same block again keeps it, and the array goes back with the holder.
TEST(HostMemHolderTest, HostArrayHoldsOneBlockAtATime) {
    SimHost host;
    {
        HostArray<u16> a;
        EXPECT_FALSE(a);
        u16* first = static_cast<u16*>(host.HostMemAlloc(8));
        EXPECT_EQ(a.Hold(&host, first), first);
        a[3] = 0x1234;
        EXPECT_EQ(first[3], 0x1234);
        a.Hold(&host, first);
        EXPECT_EQ(host.CallCount("HostMemFree"), 0u);
        a.Hold(&host, static_cast<u16*>(host.HostMemAlloc(8)));
        EXPECT_EQ(host.CallCount("HostMemFree"), 1u);
        EXPECT_EQ(host.HostMemOutstanding(), 1u);
    }
    EXPECT_EQ(host.HostMemOutstanding(), 0u);
    EXPECT_EQ(host.CallCount("HostMemFree"), 2u);
}

}  // namespace
