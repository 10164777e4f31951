// AuthRepository: the one place where the application talks to the backend about signing in
// and about the account: e-mail codes through the server function "send-email-otp", SMS codes
// through the auth service, code verification (which signs the user in), sign-out, and the two
// account requests of the settings page (consent withdrawal, account deletion). It keeps no
// state of its own: the session lives in the backend client's auth client.
//
// Failures are exceptions. signInWithEmail always fails with a plain korvanta::Exception whose
// message is a translation key ("auth.otp_rate_limit", ...) or a server text; the screens strip
// its "Exception: " prefix and translate a key.
#pragma once


#include "features/auth/data/email_otp_request_result.h"
#include "platform/async/task.h"
#include "platform/state/state.h"
#include "platform/supabase/auth_client.h"
#include "platform/supabase/session.h"
#include "shared/repositories/backend_repository.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace korvanta {

class AuthRepository : public BackendRepository {
public:
    // `supportEmail` goes into the acknowledgement notification of the account requests.
    AuthRepository(BackendSession session, QString supportEmail);
    virtual ~AuthRepository();

    // Asks the server function to mail a code to the (trimmed) address.
    virtual Task<EmailOtpRequestResult> signInWithEmail(QString email);
    // Asks the auth service for a code by SMS, creating the user when the number is new.
    virtual Task<void> signInWithPhone(QString phone, QString preferredLocale);
    // Verifies an e-mail code of the given kind ("email", "signup", "email_change_new", ...);
    // on success the backend client holds the new session.
    virtual Task<platform::supabase::AuthResponse> verifyEmailOtp(QString email, QString token,
                                                                  QString verificationType);
    virtual Task<platform::supabase::AuthResponse> verifyPhoneOtp(QString phone, QString token);
    virtual Task<void> signOut();
    // The settings page's account requests: a request row, an acknowledgement notification,
    // then sign-out. "No authenticated user" when nobody is signed in (nothing is written).
    virtual Task<void> withdrawConsent(QString preferredLocale);
    virtual Task<void> deleteAccount(QString preferredLocale);

    // The auth user of the current session, or nothing when nobody is signed in.
    virtual std::optional<platform::supabase::User> currentUser() const;

    // "12 мин", "3 ч", "2 ч 5 мин": a wait of that many seconds, rounded up to a minute.
    static QString waitText(int seconds);

protected:
    // For test doubles that answer every call themselves.
    AuthRepository() = default;

private:
    Task<EmailOtpRequestResult> requestCustomEmailOtp(QString email);
    Task<void> fileAccountRequest(QString table, QString reason, QString title, QString locale);

    static std::optional<QJsonObject> decodeFunctionBody(const QJsonValue& data);
    static EmailOtpRequestResult fallbackOtpResult(const QString& email);
    static QString extractEmailOtpErrorMessage(const QJsonValue& details);
    // Longest wait between codes that the plain "wait a little" text stands for.
    static constexpr int kShortOtpWaitSeconds = 120;
    static platform::supabase::OtpType mapEmailOtpType(const QString& type);

    QString supportEmail_;
};

// The one repository of the run, over the process-wide backend client. Reading it fails with
// "Supabase is not initialized" when the backend was never initialised.
extern const Provider<std::shared_ptr<AuthRepository>> authRepositoryProvider;

}  // namespace korvanta
