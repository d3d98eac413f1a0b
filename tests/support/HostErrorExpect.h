// Expectations on the host's error report: the class, and the message or its
// absence, of the report a statement raises; and the report itself for a
// test that reads more of it.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sim/SimHost.h"

// Runs stmt, which must raise the host's error report with this class; then
// runs check on the report e_.
#define EXPECT_HOST_ERROR_CHECKED_(stmt, cls, check)                        \
    do {                                                                    \
        bool raised_ = false;                                               \
        try {                                                               \
            stmt;                                                           \
        } catch (const HostError& e_) {                                     \
            raised_ = true;                                                 \
            EXPECT_EQ((u32)(cls), e_.errClass);                             \
            check;                                                          \
        }                                                                   \
        EXPECT_TRUE(raised_) << "no error report from " #stmt;              \
    } while (0)

// Runs stmt, which must raise the host's error report with this class and
// message (hasMessage false when msg is null).
#define EXPECT_HOST_ERROR(stmt, cls, msg_)                                  \
    EXPECT_HOST_ERROR_CHECKED_(stmt, cls, {                                 \
        const char* m_ = (msg_);                                            \
        if (m_) {                                                           \
            EXPECT_TRUE(e_.hasMessage);                                     \
            EXPECT_EQ(std::string(m_), e_.msg);                             \
        } else {                                                            \
            EXPECT_FALSE(e_.hasMessage) << e_.msg;                          \
        }                                                                   \
    })

// Runs stmt, which must raise the host's error report with this class and a
// message the matcher accepts (e.g. ::testing::HasSubstr("...")).
#define EXPECT_HOST_ERROR_THAT(stmt, cls, matcher) \
    EXPECT_HOST_ERROR_CHECKED_(stmt, cls, EXPECT_THAT(e_.msg, matcher))

// Runs f and returns the error report it raised (class 0 when none).
inline HostError Raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const HostError& e) {
        return e;
    }
    return HostError(0, 0, "", "", false);
}
