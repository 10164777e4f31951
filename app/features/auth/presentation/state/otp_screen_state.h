// OtpScreenState: the state and logic of the one-time-code page (no widgets): the code typed
// so far (digits only, at most eight), verification (started by the eighth digit or the
// button), resending the code, and the way back to the login form. The page (OtpScreen)
// renders it on changed().
#pragma once

#include "platform/async/task_scope.h"
#include "platform/state/state.h"

#include <QObject>
#include <QString>

#include <optional>

namespace korvanta {

class AuthException;

// The page's arguments, taken from the location's query (absent keys give these defaults).
struct OtpScreenArgs {
    QString phone;
    QString email;
    QString maskedEmail;
    QString method = QStringLiteral("email");
    QString verificationType = QStringLiteral("email");
};

class OtpScreenState : public QObject {
    Q_OBJECT
public:
    static constexpr int kCodeLength = 8;

    OtpScreenState(ProviderContainer& container, OtpScreenArgs args, QObject* parent = nullptr);
    ~OtpScreenState() override;

    const OtpScreenArgs args;
    QString code;  // the hidden field's text
    bool loading = false;
    std::optional<QString> error;

    bool isPhone() const { return args.method == QLatin1String("phone"); }
    // The phone number, else the masked address, else the address.
    QString targetLabel() const;

    // Keeps the digits of `text`, at most eight; eight digits start the verification.
    // Answers the code as kept (the field shows it).
    QString setCode(const QString& text);
    // Verifies the typed code. Ignored while a verification runs.
    void verifyOtp();
    // Asks for a new code; the notice tells how it went. Ignored while a resend runs.
    void resendOtp();
    bool resending() const { return resending_; }

    static QString digitsOnly(const QString& text);

signals:
    void changed();
    void navigateRequested(const QString& location);
    void noticeRequested(const QString& text);

private:
    // The text a failed verification shows: what happened and, where the service said, when to
    // try again.
    static QString failureText(const AuthException& failure);
    Task<void> runVerify(QString code);
    Task<void> runResend();

    ProviderContainer& container_;
    bool resending_ = false;
    TaskScope scope_;  // last: destroyed first
};

}  // namespace korvanta
