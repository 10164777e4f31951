/*
 * Reads and writes the fuel-hero data of the backend tables "users", "fuel_hero_proofs" and
 * "fuel_hero_materials", turning rows into records through the fromJson readers, which rest on
 * numberField and textField. Each request reads the signed-in user at call time through userId()
 * and the client through session(). The dashboard and the submission let failures reach the
 * caller. The history, the materials and the leaderboard catch every failure, including one bad
 * row that makes a reader throw, and answer their fallback instead.
 */
#include "shared/repositories/fuel_hero_repository.h"

#include "core/service_providers.h"
#include "platform/core/exception.h"
#include "platform/supabase/supabase_client.h"
#include "shared/models/json_fields.h"
#include "shared/services/public_site.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvanta {

using platform::supabase::OrderedJsonObject;
using platform::supabase::SupabaseClient;

namespace {

// A number of a backend row: any JSON number truncated toward zero; absent or null gives the
// fallback; anything else is a bad record.
qint64 numberField(const QJsonObject& json, const QString& key, qint64 fallback, const char* record) {
    // Only a JSON number is accepted; a numeric string such as "5" throws rather than being
    // parsed.
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        return fallback;
    }
    if (!value.isDouble()) {
        throw FormatException(QStringLiteral("%1: \"%2\" is not a number").arg(QLatin1String(record), key));
    }
    // Truncation goes toward zero: 3.9 gives 3 and -2.5 gives -2; the 9e15 bound keeps the cast to
    // qint64 well inside its range, so 1e16 throws.
    const double number = std::trunc(value.toDouble());
    if (!std::isfinite(number) || std::abs(number) > 9.0e15) {
        throw FormatException(QStringLiteral("%1: \"%2\" is out of range").arg(QLatin1String(record), key));
    }
    return static_cast<qint64>(number);
}

// A text of a backend row: its text form (a number as its decimal text); absent or null gives
// the fallback.
QString textField(const QJsonObject& json, const QString& key, const QString& fallback) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        return fallback;
    }
    if (value.isString()) {
        return value.toString();
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Whole numbers below 9e15 print without a fraction (42.0 gives "42"); others keep 17
        // significant digits, so 0.5 gives "0.5".
        if (number == std::trunc(number) && std::abs(number) < 9.0e15) {
            return QString::number(static_cast<qint64>(number));
        }
        return QString::number(number, 'g', 17);
    }
    if (value.isBool()) {
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    // Arrays and objects come back as their compact JSON text, so the result is a text for every
    // kind of value.
    return QString::fromUtf8(QJsonDocument(value.isArray() ? QJsonDocument(value.toArray())
                                                           : QJsonDocument(value.toObject()))
                                 .toJson(QJsonDocument::Compact));
}

// Every row read with fromJson; a row that is not an object reads as an empty one, so it takes
// the reader's defaults.
template <typename Record>
QList<Record> lenientRows(const QJsonArray& rows) {
    QList<Record> records;
    records.reserve(rows.size());
    // A reader that throws here is not caught, so one bad row fails the whole list; every caller
    // of lenientRows catches that and answers its fallback.
    for (const QJsonValue& row : rows) records.append(Record::fromJson(row.toObject()));
    return records;
}

}  // namespace

qint64 FuelHeroDashboard::nextTarget(qint64 points) {
    // The thresholds step in order, so 30 points gives 50, 100 gives 200, and a negative count
    // gives 10.
    if (points < 10) return 10;
    if (points < 25) return 25;
    if (points < 50) return 50;
    if (points < 100) return 100;
    return 200;
}

double FuelHeroDashboard::progress() const {
    // With 30 points the result is 30/50 = 0.6; at 250 points the ratio 1.25 clamps to 1, and
    // negative points clamp to 0.
    return std::clamp(static_cast<double>(heroPoints) / static_cast<double>(nextTarget(heroPoints)), 0.0, 1.0);
}

FuelHeroProof FuelHeroProof::fromJson(const QJsonObject& json) {
    FuelHeroProof proof;
    proof.proofType = textField(json, QStringLiteral("proof_type"), QString());
    // The "pending" fallback matches the struct's own default, so a row without a status reads
    // like a fresh submission.
    proof.status = textField(json, QStringLiteral("status"), QStringLiteral("pending"));
    proof.pointsAwarded = numberField(json, QStringLiteral("points_awarded"), 0, "FuelHeroProof");
    return proof;
}

FuelHeroMaterial FuelHeroMaterial::fromJson(const QJsonObject& json) {
    return FuelHeroMaterial{
        textField(json, QStringLiteral("material_type"), QString()),
        textField(json, QStringLiteral("title"), QString()),
        textField(json, QStringLiteral("description"), QString()),
        textField(json, QStringLiteral("file_url"), QString()),
    };
}

FuelHeroLeaderboardEntry FuelHeroLeaderboardEntry::fromJson(const QJsonObject& json) {
    // A null or absent display name shows as "User", the struct's default.
    return FuelHeroLeaderboardEntry{
        textField(json, QStringLiteral("display_name"), QStringLiteral("User")),
        numberField(json, QStringLiteral("hero_points"), 0, "FuelHeroLeaderboardEntry"),
    };
}

FuelHeroRepository::FuelHeroRepository(BackendSession session, QString siteUrl)
    : BackendRepository(session), siteUrl_(std::move(siteUrl)) {}

FuelHeroRepository::~FuelHeroRepository() = default;

// The message is the failure the dashboard and submission pass on when nobody is signed in.
QString FuelHeroRepository::userId() const { return session().requireUserId(QStringLiteral("User not authenticated")); }

QString FuelHeroRepository::languageOf(const QString& localeCode) {
    // Lower-casing and turning '-' into '_' make "pt-BR" and "pt_br" both yield "pt"; section on
    // an empty code gives "".
    QString code = localeCode.toLower();
    code.replace(QLatin1Char('-'), QLatin1Char('_'));
    return code.section(QLatin1Char('_'), 0, 0);
}

FuelHeroMaterial FuelHeroRepository::builtInMaterial(const QString& language, const QString& siteUrl) {
    // Only "ru" gets Russian texts; every other language, including an empty one, gets the English
    // ones.
    const bool russian = language == QLatin1String("ru");
    return FuelHeroMaterial{
        QStringLiteral("social_post"),
        russian ? QStringLiteral("Пакет постов для соцсетей") : QStringLiteral("Social Post Pack"),
        russian ? QStringLiteral("Шаблоны для Telegram / ВКонтакте / TikTok")
                : QStringLiteral("Telegram / VK / TikTok post templates"),
        siteUrl + QStringLiteral("/fuel-hero?lang=") + QString::fromLatin1(QUrl::toPercentEncoding(language)),
    };
}

Task<FuelHeroDashboard> FuelHeroRepository::getDashboard() {
    // The user id is read before the client, so a signed-out call fails with the authentication
    // message first.
    const QString id = userId();
    const auto row = (co_await session().client()
                          .from(QStringLiteral("users"))
                          .select(QStringLiteral("*"))
                          .eq(QStringLiteral("id"), id)
                          .maybeSingle()
                          .execute())
                         .maybeObject();
    // A missing users row is not an error: the dashboard answers zero points, streak and reports.
    if (!row) {
        co_return FuelHeroDashboard{};
    }
    const QJsonValue hero = row->value(QStringLiteral("hero_points"));
    // "hero_points" wins when present; when it is absent or null the points come from
    // "fuel_hero_points", so a row with hero_points null and fuel_hero_points 7 shows 7.
    const QString pointsKey = hero.isUndefined() || hero.isNull() ? QStringLiteral("fuel_hero_points")
                                                                  : QStringLiteral("hero_points");
    co_return FuelHeroDashboard{
        numberField(*row, pointsKey, 0, "FuelHeroDashboard"),
        numberField(*row, QStringLiteral("weekly_streak"), 0, "FuelHeroDashboard"),
        numberField(*row, QStringLiteral("weekly_reports_count"), 0, "FuelHeroDashboard"),
    };
}

Task<void> FuelHeroRepository::submitProof(QString proofType, std::optional<QString> fileUrl,
                                           std::optional<QString> externalUrl, std::optional<QString> note) {
    // As in getDashboard, the user is checked before the client is taken.
    const QString id = userId();
    SupabaseClient& backend = session().client();
    // The status is always sent as "pending"; the absent optionals go through jsonOrNull.
    OrderedJsonObject row{
        {QStringLiteral("user_id"), id},
        {QStringLiteral("proof_type"), proofType},
        {QStringLiteral("file_url"), jsonOrNull(fileUrl)},
        {QStringLiteral("external_url"), jsonOrNull(externalUrl)},
        {QStringLiteral("note"), jsonOrNull(note)},
        {QStringLiteral("status"), QStringLiteral("pending")},
    };
    co_await backend.from(QStringLiteral("fuel_hero_proofs")).insert(row).execute();
}

Task<QList<FuelHeroProof>> FuelHeroRepository::getProofHistory() {
    QList<FuelHeroProof> proofs;
    try {
        // The user check sits inside the try, so a signed-out caller gets an empty history instead
        // of a failure.
        const QString id = userId();
        const QJsonArray rows = (co_await session().client()
                                     .from(QStringLiteral("fuel_hero_proofs"))
                                     .select(QStringLiteral("id,proof_type,file_url,external_url,status,points_awarded,created_at"))
                                     .eq(QStringLiteral("user_id"), id)
                                     .order(QStringLiteral("created_at"))
                                     .limit(kHistoryLimit)
                                     .execute())
                                    .rows();
        proofs = lenientRows<FuelHeroProof>(rows);
    } catch (...) {
        co_return QList<FuelHeroProof>{};
    }
    co_return proofs;
}

Task<QList<FuelHeroMaterial>> FuelHeroRepository::getMaterials(QString localeCode) {
    // The language is computed outside the try because the built-in fallback needs it even when
    // the request fails.
    const QString language = languageOf(localeCode);
    QList<FuelHeroMaterial> materials;
    try {
        const QJsonArray rows = (co_await session().client()
                                     .from(QStringLiteral("fuel_hero_materials"))
                                     .select(QStringLiteral("id,material_type,title,description,file_url"))
                                     .eq(QStringLiteral("lang_code"), language)
                                     .eq(QStringLiteral("is_active"), true)
                                     .order(QStringLiteral("created_at"))
                                     .execute())
                                    .rows();
        materials = lenientRows<FuelHeroMaterial>(rows);
    } catch (...) {
        // A failed read and an empty reply are handled alike: both reach the built-in material
        // below.
        materials.clear();
    }
    if (materials.isEmpty()) {
        materials.append(builtInMaterial(language, siteUrl_));
    }
    co_return materials;
}

Task<QList<FuelHeroLeaderboardEntry>> FuelHeroRepository::getPublicLeaderboard() {
    QList<FuelHeroLeaderboardEntry> entries;
    try {
        const QJsonArray rows = (co_await session().client()
                                     .from(QStringLiteral("users"))
                                     .select(QStringLiteral("id,display_name,fuel_hero_badge,hero_points"))
                                     .notIsNull(QStringLiteral("hero_points"))
                                     .order(QStringLiteral("hero_points"))
                                     .limit(kLeaderboardLimit)
                                     .execute())
                                    .rows();
        entries = lenientRows<FuelHeroLeaderboardEntry>(rows);
    } catch (...) {
        co_return QList<FuelHeroLeaderboardEntry>{};
    }
    co_return entries;
}

const Provider<std::shared_ptr<FuelHeroRepository>> fuelHeroRepositoryProvider([](Ref& ref) {
    // The repository is rebuilt whenever the backend session or the public site's address changes,
    // since both are watched.
    return std::make_shared<FuelHeroRepository>(ref.watch(backendSessionProvider), ref.watch(publicSiteProvider).website);
});

}  // namespace korvanta
