// AsyncValue<T>: the value of an asynchronous provider: loading, data or error. A loading
// value may carry the previous data or error, so a screen keeps showing them while the
// provider runs again.
#pragma once

#include "platform/core/exception.h"

#include <QString>

#include <concepts>
#include <exception>
#include <optional>
#include <utility>

namespace korvanta::platform::state {

template <class T>
class AsyncValue {
public:
    enum class Kind { Loading, Data, Error };

    // Loading with nothing to show yet.
    AsyncValue() = default;

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value) {
        AsyncValue v;
        v.kind_ = Kind::Data;
        v.value_.emplace(std::move(value));
        return v;
    }
    static AsyncValue error(std::exception_ptr error) {
        AsyncValue v;
        v.kind_ = Kind::Error;
        v.error_ = std::move(error);
        return v;
    }

    // This value, keeping what `previous` had to show: a loading value takes the previous
    // data or error, an error takes the previous data. Data is never changed.
    AsyncValue withPrevious(const AsyncValue& previous) const {
        AsyncValue v = *this;
        if (kind_ == Kind::Loading) {
            v.value_ = previous.value_;
            v.error_ = previous.error_;
        } else if (kind_ == Kind::Error && !value_) {
            v.value_ = previous.value_;
        }
        return v;
    }

    Kind kind() const { return kind_; }
    // A load is running (perhaps with previous data or error to show).
    bool isLoading() const { return kind_ == Kind::Loading; }
    // Loading again after an earlier result.
    bool isRefreshing() const { return isLoading() && (value_ || error_); }
    // There is data to show: the current data, or the previous data while loading or failed.
    bool hasValue() const { return value_.has_value(); }
    // There is an error to show: the current error, or the previous error while loading.
    bool hasError() const { return static_cast<bool>(error_); }

    const T* valueOrNull() const { return value_ ? &*value_ : nullptr; }
    // The data; rethrows the error when there is one and no data, StateError while loading.
    const T& value() const {
        if (kind_ == Kind::Error || (!value_ && error_)) {
            std::rethrow_exception(error_);
        }
        if (!value_) {
            throw StateError(QStringLiteral("AsyncValue has no value yet"));
        }
        return *value_;
    }
    std::exception_ptr error() const { return error_; }
    // The text a screen shows for the error (empty without one).
    QString errorText() const { return error_ ? korvanta::errorText(error_) : QString(); }

    // Picks the branch a screen shows. While loading again, the previous error or data is
    // shown instead of the loading branch.
    template <class OnData, class OnError, class OnLoading>
    decltype(auto) when(OnData&& onData, OnError&& onError, OnLoading&& onLoading) const {
        if (kind_ == Kind::Error || (kind_ == Kind::Loading && error_)) {
            return onError(error_);
        }
        if (value_) {
            return onData(*value_);
        }
        return onLoading();
    }

    friend bool operator==(const AsyncValue& a, const AsyncValue& b)
        requires requires(const T& x) { { x == x } -> std::convertible_to<bool>; }
    {
        return a.kind_ == b.kind_ && a.value_ == b.value_ && a.error_ == b.error_;
    }

private:
    Kind kind_ = Kind::Loading;
    std::optional<T> value_;
    std::exception_ptr error_;
};

} // namespace korvanta::platform::state
