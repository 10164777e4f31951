// StateNotifier<S>: an object owning one state value and the operations that change it; the
// base of the notifiers behind state-notifier providers. setState hands the new state to the
// provider, whose listeners hear of it once values have settled (when it really changed).
// A notifier that starts asynchronous work owns a TaskScope as its last member.
#pragma once

#include <functional>
#include <utility>

namespace korvanta::platform::state {

namespace detail {
struct NotifierAccess;
}

template <class S>
class StateNotifier {
public:
    using State = S;

    explicit StateNotifier(S initial) : state_(std::move(initial)) {}
    StateNotifier(const StateNotifier&) = delete;
    StateNotifier& operator=(const StateNotifier&) = delete;
    virtual ~StateNotifier() = default;

    const S& state() const { return state_; }

protected:
    void setState(S next) {
        state_ = std::move(next);
        if (onChange_) {
            const auto onChange = onChange_;
            onChange();
        }
    }

private:
    friend struct detail::NotifierAccess;
    S state_;
    std::function<void()> onChange_;
};

namespace detail {

struct NotifierAccess {
    template <class S>
    static void attach(StateNotifier<S>& notifier, std::function<void()> onChange) {
        notifier.onChange_ = std::move(onChange);
    }
};

} // namespace detail

} // namespace korvanta::platform::state
