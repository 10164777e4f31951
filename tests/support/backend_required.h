// Tests against the local backend skip when no backend runs (KORVANTA_BACKEND_ENV unset or
// unreadable), so a developer can run the rest alone. The test command starts a backend and sets
// KORVANTA_BACKEND_REQUIRED=1: there a missing backend is a broken run, and the test fails.
#pragma once

#include <QtGlobal>

#include <gtest/gtest.h>

namespace korvanta::test {

inline bool backendRequired() {
    return qEnvironmentVariableIntValue("KORVANTA_BACKEND_REQUIRED") == 1;
}

}  // namespace korvanta::test

// Use where GTEST_SKIP() would stand (a test body or SetUp).
#define KORVANTA_SKIP_WITHOUT_BACKEND(why)                                                      \
    do {                                                                                       \
        if (::korvanta::test::backendRequired()) {                                             \
            FAIL() << why << " (the test command started one and requires it)";                \
        }                                                                                      \
        GTEST_SKIP() << why;                                                                   \
    } while (false)
