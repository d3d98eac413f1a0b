// Expectation on the host's error report: the class, and the message or its
// absence, of the report a statement raises.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sim/SimHost.h"

// Runs stmt, which must raise the host's error report with this class and
// message (hasMessage false when msg is null).
#define EXPECT_HOST_ERROR(stmt, cls, msg_)                                  \
    do {                                                                    \
        bool raised_ = false;                                               \
        try {                                                               \
            stmt;                                                           \
        } catch (const HostError& e_) {                                     \
            raised_ = true;                                                 \
            EXPECT_EQ((u32)(cls), e_.errClass);                             \
            const char* m_ = (msg_);                                        \
            if (m_) {                                                       \
                EXPECT_TRUE(e_.hasMessage);                                 \
                EXPECT_EQ(std::string(m_), e_.msg);                         \
            } else {                                                        \
                EXPECT_FALSE(e_.hasMessage) << e_.msg;                      \
            }                                                               \
        }                                                                   \
        EXPECT_TRUE(raised_) << "no error report from " #stmt;              \
    } while (0)
