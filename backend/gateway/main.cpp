// korvanta_gateway: the local development backend's HTTP/WebSocket gateway.
//   korvanta_gateway --config backend.env --state <dir> --db "<libpq connection string>"
//   korvanta_gateway --config backend.env --print-anon-key   (the key clients should use)
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>

#include <cstdio>

#include <sys/stat.h>

#include "backend/gateway/descriptor_budget.h"
#include "backend/gateway/gateway.h"
#include "backend/gateway/jwt.h"

using korvanta::gateway::Gateway;
using korvanta::gateway::OpenFilesLimit;
using korvanta::gateway::GatewayConfig;
using korvanta::gateway::Jwt;

namespace {

// The configured key when it verifies with the configured secret; otherwise (the secret was
// overridden) a fresh ten-year anon key signed with that secret.
QByteArray effectiveAnonKey(const GatewayConfig& config, bool forceNew) {
    const auto v = Jwt::verify(config.anonKey, config.jwtSecret, QDateTime::currentSecsSinceEpoch());
    if (!forceNew && v.ok() && v.claims.value(QLatin1String("role")).toString() == QLatin1String("anon")) {
        return config.anonKey;
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return Jwt::sign({{QStringLiteral("iss"), QStringLiteral("korvanta-local")},
                      {QStringLiteral("role"), QStringLiteral("anon")},
                      {QStringLiteral("iat"), double(now)},
                      {QStringLiteral("exp"), double(now + 10LL * 365 * 86400)}},
                     config.jwtSecret);
}

}  // namespace

int main(int argc, char** argv) {
    // Everything the gateway writes (the outbox with live sign-in codes, stored objects) is the
    // owner's alone.
    umask(077);
    // Qt's own event dispatcher: the HTTP threads wake once per request or reply, and the GLib
    // one costs more per wake-up. A QT_NO_GLIB set in the environment (even empty) is left alone.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvanta_gateway"));
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption configOpt(QStringLiteral("config"), QStringLiteral("KEY=VALUE config file"), QStringLiteral("file"));
    QCommandLineOption stateOpt(QStringLiteral("state"), QStringLiteral("state folder (outbox, stored objects)"), QStringLiteral("dir"));
    QCommandLineOption dbOpt(QStringLiteral("db"), QStringLiteral("libpq connection string"), QStringLiteral("conninfo"));
    QCommandLineOption anonOpt(QStringLiteral("print-anon-key"), QStringLiteral("print the anon key for the configured secret"));
    QCommandLineOption signOpt(QStringLiteral("sign-anon-key"), QStringLiteral("print a freshly signed anon key"));
    parser.addOptions({configOpt, stateOpt, dbOpt, anonOpt, signOpt});
    parser.process(app);

    GatewayConfig config;
    config.stateDir = parser.value(stateOpt);
    config.dbConnInfo = parser.value(dbOpt).toUtf8();
    QString error;
    if (!GatewayConfig::load(parser.value(configOpt), &config, &error)) {
        std::fprintf(stderr, "korvanta_gateway: %s\n", qPrintable(error));
        return 2;
    }
    if (parser.isSet(anonOpt) || parser.isSet(signOpt)) {
        std::printf("%s\n", effectiveAnonKey(config, parser.isSet(signOpt)).constData());
        return 0;
    }
    if (config.stateDir.isEmpty() || config.dbConnInfo.isEmpty()) {
        std::fprintf(stderr, "korvanta_gateway: --state and --db are required\n");
        return 2;
    }
    if (effectiveAnonKey(config, false) != config.anonKey) {
        std::fprintf(stderr, "korvanta_gateway: ANON_KEY does not match JWT_SECRET; clients need the key from --print-anon-key\n");
    }
    // Each connection takes a descriptor: as many as the system lets this process have (the
    // places are fitted to them).
    const OpenFilesLimit files = korvanta::gateway::raiseOpenFilesLimit();
    if (files.before != files.soft) {
        std::printf("korvanta_gateway: open files limit raised from %lld to %lld\n", files.before, files.soft);
    }
    Gateway gateway(config);
    if (!gateway.start(&error)) {
        std::fprintf(stderr, "korvanta_gateway: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("korvanta_gateway: listening on http://%s:%u\n", qPrintable(config.host), unsigned(gateway.port()));
    std::fflush(stdout);
    return app.exec();
}
