// LoginScreenState: the state and logic of the plain e-mail form (no widgets): the typed
// address, the validator's message under the field, the running code request and the error
// box. The page (LoginScreen) renders it on changed() and moves where navigateRequested() says.
#pragma once

#include "platform/async/task_scope.h"
#include "platform/state/state.h"

#include <QObject>
#include <QString>

#include <optional>

namespace korvanta {

class LoginScreenState : public QObject {
    Q_OBJECT
public:
    explicit LoginScreenState(ProviderContainer& container, QObject* parent = nullptr);
    ~LoginScreenState() override;

    QString email;
    bool loading = false;
    std::optional<QString> fieldError;  // the validator's text under the field
    std::optional<QString> error;       // the error box

    void setEmail(const QString& text);
    // Validates the field, then requests a code. Ignored while a request runs.
    void submit();

    // The validator: the hint for a blank value, "Please enter a valid email" without "@".
    static std::optional<QString> validateEmail(const QString& value);

signals:
    void changed();
    void navigateRequested(const QString& location);

private:
    Task<void> runSubmit(QString address);

    ProviderContainer& container_;
    TaskScope scope_;  // last: destroyed first
};

}  // namespace korvanta
