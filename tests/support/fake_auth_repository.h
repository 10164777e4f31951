// FakeAuthRepository: the auth repository without a backend, for the sign-in and profile pages.
// It records the sign-in requests and code checks (a code other than correctCode is refused),
// sign-outs, account deletions and consent withdrawals, and fails where told to. The sign-in
// calls wait at a gate the test closes to see work while it runs.
#pragma once

#include "features/auth/data/auth_repository.h"
#include "platform/core/exception.h"
#include "tests/support/task_gate.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace korvanta::testing {

struct VerifyCall {
    QString target;
    QString code;
    QString type;
};

class FakeAuthRepository : public AuthRepository {
public:
    Task<EmailOtpRequestResult> signInWithEmail(QString email) override {
        emailRequests.append(email);
        co_await gate.wait();
        if (emailFailure) {
            throw Exception(*emailFailure);
        }
        if (emailResult) {
            co_return *emailResult;
        }
        co_return EmailOtpRequestResult{email.trimmed(), QStringLiteral("ru"), QStringLiteral("email"),
                                        EmailOtpRequestResult::maskEmailStatic(email)};
    }
    Task<void> signInWithPhone(QString phone, QString locale) override {
        phoneRequests.append({phone, locale});
        co_await gate.wait();
    }
    Task<platform::supabase::AuthResponse> verifyEmailOtp(QString email, QString token, QString type) override {
        verifyCalls.append({email, token, type});
        co_await gate.wait();
        if (!verifyRefusal.isEmpty()) {
            throw AuthException(QStringLiteral("Too many wrong codes; try again later"), QStringLiteral("429"),
                                verifyRefusal, verifyRetryAfter);
        }
        if (token != correctCode) {
            throw AuthException(QStringLiteral("Token has expired or is invalid"), QStringLiteral("403"),
                                QStringLiteral("otp_expired"));
        }
        co_return platform::supabase::AuthResponse{};
    }
    Task<platform::supabase::AuthResponse> verifyPhoneOtp(QString phone, QString token) override {
        verifyCalls.append({phone, token, QStringLiteral("sms")});
        co_await gate.wait();
        if (token != correctCode) {
            throw AuthException(QStringLiteral("Token has expired or is invalid"));
        }
        co_return platform::supabase::AuthResponse{};
    }
    Task<void> signOut() override {
        ++signOuts;
        co_return;
    }
    Task<void> deleteAccount(QString locale) override {
        deletions.append(locale);
        if (fail) {
            throw Exception(QStringLiteral("No authenticated user"));
        }
        co_return;
    }
    Task<void> withdrawConsent(QString locale) override {
        withdrawals.append(locale);
        if (fail) {
            throw Exception(QStringLiteral("No authenticated user"));
        }
        co_return;
    }
    std::optional<platform::supabase::User> currentUser() const override { return std::nullopt; }

    // Every sign-in call waits here; open, so calls answer at once unless a test closes it to hold one.
    test::TaskGate gate{true};
    std::optional<QString> emailFailure;
    std::optional<EmailOtpRequestResult> emailResult;
    QString correctCode = QStringLiteral("12345678");
    // An auth error code (answered with 429, and this wait) every e-mail verification fails
    // with; empty: none.
    QString verifyRefusal;
    std::optional<int> verifyRetryAfter;
    QStringList emailRequests;
    QList<std::pair<QString, QString>> phoneRequests;
    QList<VerifyCall> verifyCalls;

    int signOuts = 0;
    QStringList deletions;
    QStringList withdrawals;
    bool fail = false;  // deleting the account and withdrawing consent fail
};

}  // namespace korvanta::testing
