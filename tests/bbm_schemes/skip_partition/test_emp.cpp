// The EMP file-system skip scheme (146): plain skip with blocks 0 and 1
// required good, and its fixed mark array.
#include <gtest/gtest.h>

#include "bbm_schemes/skip_partition/BBMgr_EMP_SDKR2A.h"
#include "tests/bbm_schemes/skip_partition/PartitionModel.h"
#include "tests/support/HostErrorExpect.h"

using namespace PartModel;

namespace {

class EmpScheme : public LmTestEnv {};

TEST_F(EmpScheme, IfbsBlockBadFailsThatDutOnly) {
    SchemeFixture fx(host, X16Layout(32, 4));
    fx.Build(146);
    const BadLists bad = {{{5, 6}, {1}, {}, {2, 3}}};
    EXPECT_FALSE(fx.PowerUp(bad));
    EXPECT_TRUE(LogHas(host, "\tIFBS block of DUT2\tis bad\n"));
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_EQ(host.failures[0].dutMask, 0x2);
    EXPECT_EQ(host.failures[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host.failures[0].address, 0u);
    EXPECT_EQ(host.failures[0].expected, 0);
    const auto sockets = fx.ProgramAll();
    const auto maps = fx.TranslateAll();
    EXPECT_EQ(maps[0][5], 7u);
    EXPECT_EQ(maps[0][6], 8u);
    ExpectSkipPlacement(fx, sockets, bad, 28);
}

TEST_F(EmpScheme, MbbsBlockAfterTheBaseCheck) {
    // Block 0 bad on DUT 3: the base check fails it first; the MBBS line
    // follows only when the host lets the other sockets go on.
    for (int answer : {1, 0}) {
        host.failures.clear();
        host.eventLog.clear();
        host.SetDutFailAnswer(answer);
        SchemeFixture fx(host, X16Layout(32, 4));
        fx.Build(146);
        EXPECT_EQ(fx.PowerUp({{{}, {}, {0}, {}}}), answer == 0);
        ASSERT_FALSE(host.eventLog.empty());
        const auto base = std::find(host.eventLog.begin(), host.eventLog.end(), "Block 0 is bad on Skt2");
        ASSERT_NE(base, host.eventLog.end());
        const auto mbbs = std::find(host.eventLog.begin(), host.eventLog.end(), "\tMBBS block of DUT3\tis bad\n");
        if (answer == 0) {
            EXPECT_EQ(mbbs, host.eventLog.end());
            EXPECT_EQ(host.failures.size(), 1u);
            continue;
        }
        ASSERT_NE(mbbs, host.eventLog.end());
        EXPECT_LT(base, mbbs);
        ASSERT_EQ(host.failures.size(), 2u);
        EXPECT_EQ(host.failures[0].expected, 1);
        EXPECT_EQ(host.failures[1].expected, 0);
        EXPECT_EQ(host.failures[1].dutMask, 0x4);
    }
}

TEST_F(EmpScheme, FixedMarkArray) {
    for (const SchemeGeometry& g : SchemeGeometries::All()) {
        SchemeFixture fx(host, g);
        fx.Build(146);
        ASSERT_TRUE(fx.scheme()->HasSpecialBBmark());
        EXPECT_EQ(MarkCodes(fx.scheme()->GetSpecialBBmark()), (std::vector<u16>{3, 3, 0, 0, 0, 3, 15})) << g.name;
        EXPECT_EQ(fx.scheme()->NumBlocksProgGet(), 24u);
    }
}

}  // namespace
