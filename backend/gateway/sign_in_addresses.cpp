/*
 * Both functions share two bounds, the kKept newest addresses and the kKeptDays window. known()
 * checks a client against the newest rows inside the window, and remember() upserts the sign-in
 * time, then trims by count and by age.
 */
#include "backend/gateway/sign_in_addresses.h"

#include "backend/gateway/db_connection.h"

namespace korvanta::gateway {

bool SignInAddresses::known(DbConnection& conn, const QByteArray& email, const QByteArray& client) {
    // The subquery sorts newest first and limits before matching, so an address past the kKept
    // newest is not known even inside the window.
    const DbResult r = conn.exec(
        "SELECT EXISTS (SELECT 1 FROM (SELECT client FROM auth.sign_in_addresses WHERE email = $1 "
        "AND signed_in_at > now() - make_interval(days => $3::int) ORDER BY signed_in_at DESC LIMIT $4::int) k "
        "WHERE k.client = $2)",
        {email, client, QByteArray::number(kKeptDays), QByteArray::number(kKept)});
    return r.value(0, 0) == "t";
}

void SignInAddresses::remember(DbConnection& conn, const QByteArray& email, const QByteArray& client) {
    conn.exec("INSERT INTO auth.sign_in_addresses (email, client, signed_in_at) VALUES ($1, $2, now()) "
              "ON CONFLICT (email, client) DO UPDATE SET signed_in_at = now()",
              {email, client});
    // This runs after the upsert, so the current client is among the kept rows.
    conn.exec("DELETE FROM auth.sign_in_addresses WHERE email = $1 AND client NOT IN (SELECT client FROM "
              "auth.sign_in_addresses WHERE email = $1 ORDER BY signed_in_at DESC LIMIT $2::int)",
              {email, QByteArray::number(kKept)});
    // This deletes stale rows of every account, not only this email's.
    conn.exec("DELETE FROM auth.sign_in_addresses WHERE signed_in_at < now() - make_interval(days => $1::int)",
              {QByteArray::number(kKeptDays)});
}

}  // namespace korvanta::gateway
