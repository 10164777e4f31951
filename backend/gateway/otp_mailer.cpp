#include "backend/gateway/otp_mailer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>

#include "backend/gateway/db_connection.h"
#include "backend/gateway/secrets.h"
#include "backend/gateway/sign_in_addresses.h"

namespace korvanta::gateway {

namespace {

QMutex& outboxMutex() {
    static QMutex m;
    return m;
}

void deliverToOutbox(const GatewayConfig& config, const QString& email, const QString& subject, const QString& body) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const QString text = QStringLiteral("To: %1\nDate: %2\nSubject: %3\n\n%4\n").arg(email, stamp, subject, body);
    QMutexLocker lock(&outboxMutex());
    // The address passed normaliseEmail: letters, digits and ._%+-@ only, so it is a safe file name.
    QDir().mkpath(config.outboxDir());
    // The messages hold live codes: the folder and its files are the owner's alone.
    constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile::setPermissions(config.outboxDir(), kOwnerOnly | QFileDevice::ExeOwner);
    QSaveFile latest(QDir(config.outboxDir()).filePath(email + QStringLiteral(".txt")));
    if (latest.open(QIODevice::WriteOnly)) {
        latest.setPermissions(kOwnerOnly);
        latest.write(text.toUtf8());
        latest.commit();
    }
    QFile log(QDir(config.outboxDir()).filePath(QStringLiteral("outbox.log")));
    if (log.open(QIODevice::Append)) {
        log.setPermissions(kOwnerOnly);
        log.write((text + QStringLiteral("----\n")).toUtf8());
    }
    const QByteArray printed = "[outbox] " + text.toUtf8() + "[outbox] ----\n";
    std::fwrite(printed.constData(), 1, size_t(printed.size()), stdout);
    std::fflush(stdout);
}

// A code is kept sealed besides its hash, so that it can be mailed again while it is live: its
// digits shifted by a keystream from the gateway's secret, which the database does not hold.
QByteArray sealKeystream(const GatewayConfig& config, const QByteArray& codeHash) {
    return QMessageAuthenticationCode::hash("korvanta-otp-seal:" + codeHash, config.jwtSecret, QCryptographicHash::Sha256);
}

QByteArray seal(const GatewayConfig& config, const QString& code) {
    const QByteArray digits = code.toLatin1();
    const QByteArray key = sealKeystream(config, secrets::sha256Hex(digits));
    QByteArray sealed(digits.size(), '0');
    for (qsizetype i = 0; i < digits.size(); ++i) {
        sealed[i] = char('0' + (digits[i] - '0' + uchar(key[i]) % 10) % 10);
    }
    return sealed;
}

// The clear code, or an empty text when it was not sealed with this secret.
QString unseal(const GatewayConfig& config, const QByteArray& sealed, const QByteArray& codeHash) {
    if (sealed.size() != OtpMailer::kCodeDigits) return {};
    const QByteArray key = sealKeystream(config, codeHash);
    QByteArray digits(sealed.size(), '0');
    for (qsizetype i = 0; i < sealed.size(); ++i) {
        if (sealed[i] < '0' || sealed[i] > '9') return {};
        digits[i] = char('0' + (sealed[i] - '0' + 10 - uchar(key[i]) % 10) % 10);
    }
    if (!secrets::constantTimeEquals(secrets::sha256Hex(digits), codeHash)) return {};
    return QString::fromLatin1(digits);
}

}  // namespace

QString OtpMailer::normaliseEmail(const QString& email) {
    static const QRegularExpression re(
        QStringLiteral("^[a-z0-9._%+-]{1,64}@[a-z0-9-]{1,63}(\\.[a-z0-9-]{1,63})+$"));
    const QString e = email.trimmed().toLower();
    if (e.size() > 254 || !re.match(e).hasMatch() || e.startsWith(u'.')) return {};
    return e;
}

QString OtpMailer::maskEmail(const QString& email) {
    const QString e = email.trimmed();
    const qsizetype at = e.indexOf(u'@');
    if (at <= 1 || at == e.size() - 1) return e;
    return e.left(1) + QStringLiteral("***@") + e.mid(at + 1);
}

OtpMailer::Result OtpMailer::issue(DbConnection& conn, const GatewayConfig& config, const QString& rawEmail,
                                   const QString& rawClient, bool createUser) {
    Result result;
    result.email = normaliseEmail(rawEmail);
    if (result.email.isEmpty()) {
        result.status = Result::Status::InvalidEmail;
        return result;
    }
    const QByteArray email = result.email.toUtf8();
    const QByteArray client = rawClient.toUtf8();
    const QByteArray lifetime = QByteArray::number(config.codeLifetimeSeconds);
    const QByteArray minute = QByteArray::number(config.codeRateLimitSeconds);
    conn.begin();
    // Serialise requests from one client, then for one address, so no limit can be raced (the
    // verification takes only the address's lock, so the order cannot deadlock).
    conn.exec("SELECT pg_advisory_xact_lock(hashtext('korvanta-otp-client:' || $1))", {client});
    conn.exec("SELECT pg_advisory_xact_lock(hashtext('korvanta-otp:' || $1))", {email});
    if (!createUser) {
        const DbResult known = conn.exec("SELECT 1 FROM auth.users WHERE email = $1", {email});
        if (known.rows() == 0) {
            conn.rollbackQuietly();
            result.status = Result::Status::SignupsDisabled;
            return result;
        }
    }
    auto refuse = [&](int seconds) {
        conn.rollbackQuietly();
        result.status = Result::Status::RateLimited;
        result.retryAfterSeconds = qMax(1, seconds);
        return result;
    };
    auto waitOf = [](const DbResult& wait) { return wait.rows() == 0 || wait.isNull(0, 0) ? 0 : wait.value(0, 0).toInt(); };
    // A client asks for one address at most once a minute, whoever else asks for it.
    if (config.codeRateLimitSeconds > 0) {
        if (const int wait = waitOf(conn.exec(
                "SELECT ceil(extract(epoch FROM (max(last_at) + make_interval(secs => $3::int) - now())))::int "
                "FROM auth.code_requests WHERE email = $1 AND client = $2 AND last_at > now() - make_interval(secs => $3::int)",
                {email, client, minute}));
            wait > 0) {
            return refuse(wait);
        }
    }
    // The address's newest code that no sign-in or newer code ended, live or not.
    const DbResult current = conn.exec(
        "SELECT id, expires_at > now(), code_hash, code_sealed FROM auth.one_time_codes "
        "WHERE email = $1 AND consumed_at IS NULL ORDER BY created_at DESC LIMIT 1 FOR UPDATE",
        {email});
    QByteArray codeId = current.rows() > 0 ? current.value(0, 0) : QByteArray();
    const bool live = current.rows() > 0 && current.value(0, 1) == "t";
    // Codes this client asked for that signed nobody in, within a code's lifetime of the asking:
    // the oldest one that keeps the client at its limit decides when it may ask again. Asking
    // again for a code it already asked for adds none.
    if (const int wait = waitOf(conn.exec(
            "SELECT ceil(extract(epoch FROM (r.first_at + make_interval(secs => $3::int) - now())))::int "
            "FROM auth.code_requests r JOIN auth.one_time_codes c ON c.id = r.code_id "
            "WHERE r.client = $1 AND c.used_at IS NULL AND r.first_at > now() - make_interval(secs => $3::int) "
            "AND r.code_id IS DISTINCT FROM $4::bigint "
            "ORDER BY r.first_at DESC OFFSET $2::int - 1 LIMIT 1",
            {client, QByteArray::number(config.codeClientMaxPending), lifetime,
             codeId.isEmpty() ? DbParam(std::nullopt) : DbParam(codeId)}));
        wait > 0) {
        return refuse(wait);
    }
    // Mails to the address: one a minute, and a day's number since its owner last signed in (a
    // sign-in shows the mails reached the one they were meant for). The limits stop mails only:
    // however many strangers ask, the newest mail in the owner's box holds a code that works. An
    // address the account signed in from lately has mails of its own instead (its minute is its
    // own between requests, and a day's number of its own), so strangers using up the address's
    // mails never keep a code from its owner there.
    const bool known = SignInAddresses::known(conn, email, client);
    const DbResult mails = conn.exec(
        "WITH since AS (SELECT greatest(now() - interval '1 day', "
        "(SELECT max(used_at) FROM auth.one_time_codes WHERE email = $1)) AS t) "
        "SELECT ceil(extract(epoch FROM (max(o.created_at) FILTER (WHERE o.created_at > now() - make_interval(secs => $2::int)) "
        "+ make_interval(secs => $2::int) - now())))::int, "
        "count(*) FILTER (WHERE o.created_at > s.t), "
        "ceil(extract(epoch FROM (min(o.created_at) FILTER (WHERE o.created_at > s.t) + interval '1 day' - now())))::int, "
        "count(*) FILTER (WHERE o.created_at > s.t AND o.known AND o.client = $3), "
        "ceil(extract(epoch FROM (min(o.created_at) FILTER (WHERE o.created_at > s.t AND o.known AND o.client = $3) "
        "+ interval '1 day' - now())))::int "
        "FROM since s LEFT JOIN auth.outbox o ON o.email = $1 AND o.created_at > now() - interval '1 day'",
        {email, minute, client});
    const int minuteLeft = config.codeRateLimitSeconds > 0 && !known ? waitOf(mails) : 0;
    const bool dayUsedUp = mails.value(0, known ? 3 : 1).toInt() >= config.codeAccountDailyLimit;
    const int dayLeft = mails.value(0, known ? 4 : 2).toInt();
    bool mayMail = minuteLeft <= 0 && !dayUsedUp;
    // Wrong guesses at the code so far: a code whose guesses strangers have spent is neither
    // mailed again nor kept alive by their requests, so it ends within a lifetime of its last
    // mail and the wait a refused guess names holds; one that strangers guessed at is replaced
    // for an address the account signed in from, which then guesses at a code nobody else has.
    const DbResult guessed = conn.exec(
        "SELECT count(*), count(*) FILTER (WHERE NOT known) FROM auth.code_failures WHERE code_id = $1",
        {codeId.isEmpty() ? DbParam(std::nullopt) : DbParam(codeId)});
    const bool spent = !known && guessed.value(0, 0).toInt() >= config.codeMaxTotalAttempts;
    const bool fresh = known && live && mayMail && guessed.value(0, 1).toInt() > 0;
    if (spent && live) mayMail = false;

    // The code stays the one already mailed while it is live (a mail now sends it again, no mail
    // leaves it to the newest mail in the box), and past the day's mails an expired one is taken
    // up again rather than leave the owner without a code until the day is over.
    const bool keep = !fresh && (live || (dayUsedUp && !codeId.isEmpty() && !spent));
    if (!keep && !mayMail) return refuse(dayUsedUp ? dayLeft : minuteLeft);
    QString code;
    if (keep && mayMail) code = unseal(config, current.value(0, 3), current.value(0, 2));
    if (!keep || (mayMail && code.isEmpty())) {
        // No code, or one sealed before codes were (or with another secret): a new code, which
        // replaces every earlier one for the address.
        code = secrets::randomDigits(kCodeDigits);
        conn.exec("UPDATE auth.one_time_codes SET consumed_at = now() WHERE email = $1 AND consumed_at IS NULL", {email});
        const DbResult inserted = conn.exec(
            "INSERT INTO auth.one_time_codes (email, code_hash, code_sealed, created_at, expires_at, attempts, requested_by) "
            "VALUES ($1, $2, $3, now(), now() + make_interval(secs => $4::int), 0, $5) RETURNING id",
            {email, secrets::sha256Hex(code.toUtf8()), seal(config, code), lifetime, client});
        codeId = inserted.value(0, 0);
    } else if (mayMail || !live) {
        // A code mailed again, or taken up again, is good for a lifetime from now, as its mail says.
        conn.exec("UPDATE auth.one_time_codes SET expires_at = now() + make_interval(secs => $2::int) WHERE id = $1",
                  {codeId, lifetime});
    }
    conn.exec("INSERT INTO auth.code_requests (code_id, client, email) VALUES ($1, $2, $3) "
              "ON CONFLICT (code_id, client) DO UPDATE SET last_at = now()",
              {codeId, client, email});
    // Codes are kept for the limits that look a day back (since a sign-in), and no longer.
    conn.exec("DELETE FROM auth.one_time_codes WHERE expires_at < now() - interval '2 days'");
    if (!mayMail) {
        conn.commit();
        return result;
    }
    const QString subject = QStringLiteral("Korvanta: код для входа");
    const int minutes = qMax(1, config.codeLifetimeSeconds / 60);
    const QString body = QStringLiteral("Ваш код для входа в Korvanta: %1\n"
                                        "Код действует %2 мин. Если вы не запрашивали код, просто "
                                        "проигнорируйте это письмо.")
                             .arg(code)
                             .arg(minutes);
    conn.exec("INSERT INTO auth.outbox (email, subject, body, created_at, client, known) VALUES ($1, $2, $3, now(), $4, $5)",
              {email, subject.toUtf8(), body.toUtf8(), client, known ? QByteArray("true") : QByteArray("false")});
    conn.commit();
    deliverToOutbox(config, result.email, subject, body);
    result.mailed = true;
    return result;
}

}  // namespace korvanta::gateway
