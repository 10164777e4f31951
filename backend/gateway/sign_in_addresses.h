// The client addresses each account signed in from lately (auth.sign_in_addresses): the newest
// few, for a few months. A wrong code from one of them is judged on that address's own budget,
// and a code it asks for is mailed on a budget of its own, so strangers spending an account's
// guesses or mails never keep its owner out on a machine it signed in from before.
#pragma once

#include <QByteArray>

namespace korvanta::gateway {

class DbConnection;

class SignInAddresses {
public:
    static constexpr int kKept = 5;
    static constexpr int kKeptDays = 90;

    // Whether `client` is among the kKept addresses `email` signed in from most lately, within
    // kKeptDays. Runs inside the caller's transaction.
    static bool known(DbConnection& conn, const QByteArray& email, const QByteArray& client);
    // Records a sign-in of `email` from `client`, forgetting the account's older addresses past
    // kKept and every address not used for kKeptDays. Runs inside the caller's transaction.
    static void remember(DbConnection& conn, const QByteArray& email, const QByteArray& client);
};

}  // namespace korvanta::gateway
