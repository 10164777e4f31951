// The text a failing call leaves: for tests that compare a failure's message, whatever type the
// exception has.
#pragma once

#include "platform/core/exception.h"

#include <QString>

#include <exception>
#include <functional>

namespace korvanta::testing {

// errorText() of what `call` throws; empty when it returns.
inline QString thrownText(const std::function<void()>& call) {
    try {
        call();
    } catch (...) {
        return errorText(std::current_exception());
    }
    return {};
}

}  // namespace korvanta::testing
