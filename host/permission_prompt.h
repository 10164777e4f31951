// The question the host puts to the user before granting contacts or microphone access.
// An interface so tests can answer it.
#pragma once

#include "host/permission_store.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace korvanta::host {

enum class PromptAnswer {
    Allow,
    DontAllow,
    Dismissed,  // the prompt went away without an answer (not stored)
};

using PromptCallback = std::function<void(PromptAnswer answer)>;

class PermissionPrompt {
public:
    virtual ~PermissionPrompt() = default;
    // Shows the question without blocking and calls `done` exactly once, from any thread.
    virtual void ask(PermissionKind kind, PromptCallback done) = 0;
    // Shows, without blocking, the host's own settings of the stored answers (Linux has no
    // system pane for them); answers whether it could be shown. None by default.
    virtual bool showSettings(PermissionStore& store) {
        (void)store;
        return false;
    }
};

// An opaque question window, modal to `parent` (the main window) only, with the buttons
// "Разрешить" and "Не разрешать"; closing it (Escape, the close button) answers nothing. A
// question left unanswered for `answerLimit` closes by itself with no answer, so the feature that
// asked (the voice assistant waiting on "Слушаю…") goes on as not granted.
class DialogPermissionPrompt : public PermissionPrompt {
public:
    static constexpr std::chrono::milliseconds kAnswerLimit{std::chrono::minutes(1)};
    explicit DialogPermissionPrompt(QWidget* parent = nullptr,
                                    std::chrono::milliseconds answerLimit = kAnswerLimit)
        : parent_(parent), answerLimit_(answerLimit) {}
    // Closes the settings window, which writes to a store that goes with its owner.
    ~DialogPermissionPrompt() override { delete settings_.data(); }
    void ask(PermissionKind kind, PromptCallback done) override;
    // A small window with one choice per kind (allowed, not allowed, ask); each change is
    // stored at once. One window at a time: asking again raises it.
    bool showSettings(PermissionStore& store) override;

private:
    QPointer<QWidget> settings_;
    QPointer<QWidget> parent_;
    std::chrono::milliseconds answerLimit_;
};

}  // namespace korvanta::host
