// StateScreen: the base of a screen whose logic lives in a state object (LoginScreen and its
// LoginScreenState are the model). The screen owns its state as a child QObject made before
// anything the screen builds, so every member the screen declares (its consumer scope, its
// views) is gone before the state is deleted; the screen only renders the state and forwards
// input to it.
#pragma once

#include <QWidget>

#include <utility>

namespace korvanta {

template <class State>
class StateScreen : public QWidget {
public:
    State& state() { return *state_; }

protected:
    // Makes the state from `args` followed by this screen as its parent.
    template <class... Args>
    explicit StateScreen(QWidget* parent, Args&&... args)
        : QWidget(parent), state_(new State(std::forward<Args>(args)..., this)) {}

    State* const state_;
};

}  // namespace korvanta
