// One-time sign-in codes by e-mail: an 8-digit code, stored only as its hash with an expiry,
// rate-limited per address, and "mailed" to the development outbox (stdout, the auth.outbox
// table and a file per address in the state folder's outbox/).
#pragma once

#include <QString>

#include "backend/gateway/gateway_config.h"

namespace korvanta::gateway {

class DbConnection;

class OtpMailer {
public:
    struct Result {
        enum class Status { Sent, RateLimited, InvalidEmail, SignupsDisabled };
        Status status = Status::Sent;
        int retryAfterSeconds = 0;
        QString email;  // normalised
    };

    // Normalises the address (trimmed, lower case); answers an empty text when it is not one.
    static QString normaliseEmail(const QString& email);
    static QString maskEmail(const QString& email);

    // Issues a code inside its own transaction (throws DbError on database failure), asked for
    // by the client address `client`. With createUser false an unknown address is refused.
    // Refused with RateLimited: a second code for the address within codeRateLimitSeconds, more
    // than codeAccountDailyLimit in a day, or more than codeClientMaxPending unused codes asked
    // for by the client.
    static Result issue(DbConnection& conn, const GatewayConfig& config, const QString& email, const QString& client,
                        bool createUser = true);

    static constexpr int kCodeDigits = 8;
};

}  // namespace korvanta::gateway
