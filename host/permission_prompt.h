// The question the host puts to the user before granting contacts or microphone access.
// An interface so tests can answer it.
#pragma once

#include "host/permission_store.h"

#include <QPointer>
#include <QWidget>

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
};

// A window-modal message box over `parent` with the buttons "Allow" and "Don't allow"
// (in Russian when the system language is Russian).
class DialogPermissionPrompt : public PermissionPrompt {
public:
    explicit DialogPermissionPrompt(QWidget* parent = nullptr) : parent_(parent) {}
    void ask(PermissionKind kind, PromptCallback done) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace korvanta::host
