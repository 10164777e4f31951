#include "backend/gateway/otp_mailer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>

#include "backend/gateway/db_connection.h"
#include "backend/gateway/secrets.h"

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
    const QString code = secrets::randomDigits(kCodeDigits);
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
    // Each limit answers how many seconds remain until it lets a code through, or null. A
    // lockout never lifts them: a code that too many wrong guesses made useless is still a mail.
    auto refuse = [&](const DbResult& wait) {
        if (wait.rows() == 0 || wait.isNull(0, 0)) return false;
        conn.rollbackQuietly();
        result.status = Result::Status::RateLimited;
        result.retryAfterSeconds = qMax(1, wait.value(0, 0).toInt());
        return true;
    };
    // Codes this client asked for that are still live and signed nobody in: the oldest one that
    // keeps the client at its limit decides when it may ask again.
    if (refuse(conn.exec("SELECT ceil(extract(epoch FROM (expires_at - now())))::int FROM auth.one_time_codes "
                         "WHERE requested_by = $1 AND used_at IS NULL AND expires_at > now() "
                         "AND created_at > now() - make_interval(secs => $3::int) "
                         "ORDER BY created_at DESC OFFSET $2::int - 1 LIMIT 1",
                         {client, QByteArray::number(config.codeClientMaxPending),
                          QByteArray::number(config.codeLifetimeSeconds)}))) {
        return result;
    }
    if (config.codeRateLimitSeconds > 0 &&
        refuse(conn.exec("SELECT ceil(extract(epoch FROM (max(created_at) + make_interval(secs => $2::int) - now())))::int "
                         "FROM auth.one_time_codes WHERE email = $1 AND created_at > now() - make_interval(secs => $2::int)",
                         {email, QByteArray::number(config.codeRateLimitSeconds)}))) {
        return result;
    }
    if (refuse(conn.exec("SELECT ceil(extract(epoch FROM (created_at + interval '1 day' - now())))::int "
                         "FROM auth.one_time_codes WHERE email = $1 AND created_at > now() - interval '1 day' "
                         "ORDER BY created_at DESC OFFSET $2::int - 1 LIMIT 1",
                         {email, QByteArray::number(config.codeAccountDailyLimit)}))) {
        return result;
    }
    // A new code replaces every earlier one for the address.
    conn.exec("UPDATE auth.one_time_codes SET consumed_at = now() WHERE email = $1 AND consumed_at IS NULL", {email});
    conn.exec("INSERT INTO auth.one_time_codes (email, code_hash, created_at, expires_at, attempts, requested_by) "
              "VALUES ($1, $2, now(), now() + make_interval(secs => $3::int), 0, $4)",
              {email, secrets::sha256Hex(code.toUtf8()), QByteArray::number(config.codeLifetimeSeconds), client});
    // Codes are kept for the limits that look a day back, and no longer.
    conn.exec("DELETE FROM auth.one_time_codes WHERE created_at < now() - interval '2 days'");
    const QString subject = QStringLiteral("Korvanta: код для входа");
    const int minutes = qMax(1, config.codeLifetimeSeconds / 60);
    const QString body = QStringLiteral("Ваш код для входа в Korvanta: %1\n"
                                        "Код действует %2 мин. Если вы не запрашивали код, просто "
                                        "проигнорируйте это письмо.")
                             .arg(code)
                             .arg(minutes);
    conn.exec("INSERT INTO auth.outbox (email, subject, body, created_at) VALUES ($1, $2, $3, now())",
              {email, subject.toUtf8(), body.toUtf8()});
    conn.commit();
    deliverToOutbox(config, result.email, subject, body);
    return result;
}

}  // namespace korvanta::gateway
