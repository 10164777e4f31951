// Time moved on for sign-in codes without waiting for it: what the backend keeps on one e-mail
// address's codes, mails and guesses, and every guess of some client addresses, moved into the
// past, as if that much time had gone by for them alone.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "backend/gateway/db_connection.h"
#include "tests/backend/backend_client.h"

namespace korvanta::testing {

inline void letSignInTimePass(const BackendEnv& env, const QString& email, int seconds, const QStringList& clients = {}) {
    gateway::DbConnection conn(env.gatewayConnInfo());
    const QByteArray ago = " - make_interval(secs => $2::int)";
    const gateway::DbParams p = {email.toUtf8(), QByteArray::number(seconds)};
    conn.exec("UPDATE auth.outbox SET created_at = created_at" + ago + " WHERE email = $1", p);
    conn.exec("UPDATE auth.one_time_codes SET created_at = created_at" + ago + ", expires_at = expires_at" + ago +
                  ", consumed_at = consumed_at" + ago + ", used_at = used_at" + ago + " WHERE email = $1",
              p);
    conn.exec("UPDATE auth.code_requests SET first_at = first_at" + ago + ", last_at = last_at" + ago + " WHERE email = $1",
              p);
    conn.exec("UPDATE auth.code_failures SET failed_at = failed_at" + ago + " WHERE email = $1 OR client = ANY($3::text[])",
              {email.toUtf8(), QByteArray::number(seconds), ('{' + clients.join(QLatin1Char(',')) + '}').toUtf8()});
}

}  // namespace korvanta::testing
