// StateScreen: the base of a screen whose logic lives in a state object (LoginScreen and its
// LoginScreenState are the model). The screen owns its state as a child QObject made before
// anything the screen builds, so every member the screen declares (its consumer scope, its
// views) is gone before the state is deleted; the screen only renders the state and forwards
// input to it. `Base` is the widget the screen is (a plain QWidget unless it is a frame or a
// page with a shared layout of its own).
#pragma once

#include <QWidget>

#include <cstddef>
#include <tuple>
#include <utility>

namespace korvanta {

template <class State, class Base = QWidget>
class StateScreen : public Base {
public:
    State& state() { return *state_; }

protected:
    // Makes the state from `args` followed by this screen as its parent.
    template <class... Args>
    explicit StateScreen(QWidget* parent, Args&&... args)
        : Base(parent), state_(new State(std::forward<Args>(args)..., this)) {}

    // For a base that takes more than its parent: the base made from `baseArgs`, then the state
    // from `args` followed by this screen as its parent.
    template <class... BaseArgs, class... Args>
    StateScreen(std::tuple<BaseArgs...> baseArgs, Args&&... args)
        : StateScreen(FromTuple(), std::move(baseArgs), std::index_sequence_for<BaseArgs...>(),
                      std::forward<Args>(args)...) {}

    State* const state_;

private:
    struct FromTuple {};

    template <class Tuple, std::size_t... I, class... Args>
    StateScreen(FromTuple, Tuple baseArgs, std::index_sequence<I...>, Args&&... args)
        : Base(std::get<I>(std::move(baseArgs))...), state_(new State(std::forward<Args>(args)..., this)) {}
};

}  // namespace korvanta
