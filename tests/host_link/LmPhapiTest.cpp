// The services facade on the simulated board: board type and wait states,
// socket and DUT masks, the aligned pool, failure records, the event-log
// splitter, the error report and its fallback, the clock and callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host_link/LM_Phapi.h"
#include "platform/ose.h"
#include "tests/support/LmTestEnv.h"

namespace {

class PhapiTest : public LmTestEnv {};

TEST_F(PhapiTest, BoardTypeOneTakesWaitStatesFromOr3) {
    EXPECT_TRUE(LM_Phapi::m_initialized);
    EXPECT_EQ(theLM_Phapi.m_board_type, 1u);
    EXPECT_EQ(theLM_Phapi.m_saved_ws, 3u);
    EXPECT_EQ(theLM_Phapi.m_skt_ctrl_p, SimMap::kFpgaBase + SimMap::kSktCtrl);
    EXPECT_EQ(theLM_Phapi.m_scope_p, SimMap::kFpgaBase + 0x0C);
    EXPECT_EQ(ActiveDUTMaskGet(), 0xF);
}

}  // namespace
