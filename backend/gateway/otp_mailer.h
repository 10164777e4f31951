// One-time sign-in codes by e-mail: an 8-digit code, stored as its hash (and sealed, to mail it
// again) with an expiry, mailed at a bounded rate per address to the development outbox
// (stdout, the auth.outbox table and a file per address in the state folder's outbox/).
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
        // Sent: whether a mail went out (else the newest mail in the box holds the live code).
        bool mailed = false;
    };

    // Normalises the address (trimmed, lower case); answers an empty text when it is not one.
    static QString normaliseEmail(const QString& email);
    static QString maskEmail(const QString& email);

    // Asks for a code inside its own transaction (throws DbError on database failure) from the
    // client address `client`; with createUser false an unknown address is refused. While the
    // address has a live code, that code is mailed again rather than a new one made. Mails go
    // out at most one per codeRateLimitSeconds and codeAccountDailyLimit a day since the last
    // sign-in; past them the request still succeeds unmailed (the newest mail holds the live
    // code, taken up again when it expired). A client the account signed in from has mails of
    // its own (its minute between requests, a day's number) and gets a fresh code when others
    // guessed wrong at the live one; other clients neither mail again nor keep alive a code
    // whose shared guesses are spent. Refused with RateLimited: the same client asking for the
    // address again within codeRateLimitSeconds, more than codeClientMaxPending codes asked for
    // by the client that signed nobody in, or a new code needed while the minute since the last
    // mail runs (or the day's mails are used up).
    static Result issue(DbConnection& conn, const GatewayConfig& config, const QString& email, const QString& client,
                        bool createUser = true);

    static constexpr int kCodeDigits = 8;
};

}  // namespace korvanta::gateway
