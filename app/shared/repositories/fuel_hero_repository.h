// FuelHeroRepository: the fuel-hero programme's data: the signed-in driver's dashboard (points,
// weekly streak, reports this week), proof submission and history, the promotional materials
// of a language and the public leaderboard, with the records that carry them. Points, streaks,
// reviews and the leaderboard are the backend's; the application only reads them.
//
// The backend client is the container's (none: every call fails or answers its neutral value
// as below); the signed-in user is read at each call, so the one repository follows sign-in and
// sign-out. The dashboard and the submission let failures through; the history and the
// leaderboard answer an empty list, the materials one built-in material.
#pragma once


#include "platform/async/task.h"
#include "platform/state/state.h"
#include "shared/repositories/backend_repository.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace korvanta {


struct FuelHeroDashboard {
    qint64 heroPoints = 0;
    qint64 weeklyStreak = 0;
    qint64 weeklyReportsCount = 0;

    // The next points target: 10, 25, 50, 100, then 200 from 100 points on.
    static qint64 nextTarget(qint64 points);
    // Points over the next target, clamped to 0..1.
    double progress() const;

    bool operator==(const FuelHeroDashboard&) const = default;
};

struct FuelHeroProof {
    QString proofType;
    QString status = QStringLiteral("pending");
    qint64 pointsAwarded = 0;

    static FuelHeroProof fromJson(const QJsonObject& json);
    bool operator==(const FuelHeroProof&) const = default;
};

struct FuelHeroMaterial {
    QString materialType;
    QString title;
    QString description;
    QString fileUrl;

    static FuelHeroMaterial fromJson(const QJsonObject& json);
    bool operator==(const FuelHeroMaterial&) const = default;
};

struct FuelHeroLeaderboardEntry {
    QString displayName = QStringLiteral("User");
    qint64 heroPoints = 0;

    static FuelHeroLeaderboardEntry fromJson(const QJsonObject& json);
    bool operator==(const FuelHeroLeaderboardEntry&) const = default;
};

class FuelHeroRepository : public BackendRepository {
public:
    static constexpr int kHistoryLimit = 30;
    static constexpr int kLeaderboardLimit = 10;

    // `siteUrl` is the service's public web address (the built-in material links under it).
    FuelHeroRepository(BackendSession session, QString siteUrl);
    virtual ~FuelHeroRepository();

    // "User not authenticated" when nobody is signed in (checked first), "Supabase is not
    // initialized" without a client; backend failures pass. No users row: all zero.
    virtual Task<FuelHeroDashboard> getDashboard();
    // Inserts a pending proof; the same failures as getDashboard.
    virtual Task<void> submitProof(QString proofType, std::optional<QString> fileUrl,
                                   std::optional<QString> externalUrl, std::optional<QString> note);
    // The latest 30 proofs, newest first; empty on any failure.
    virtual Task<QList<FuelHeroProof>> getProofHistory();
    // The active materials of the code's language ("en-US" -> "en"), newest first; the one
    // built-in material when there are none or anything fails.
    virtual Task<QList<FuelHeroMaterial>> getMaterials(QString localeCode);
    // The 10 users with the most points; empty on any failure.
    virtual Task<QList<FuelHeroLeaderboardEntry>> getPublicLeaderboard();

    // "en-US" -> "en", "ru" -> "ru", "" -> "".
    static QString languageOf(const QString& localeCode);
    // The material answered when the backend has none for the language.
    static FuelHeroMaterial builtInMaterial(const QString& language, const QString& siteUrl);

protected:
    // For test doubles that answer every call themselves.
    FuelHeroRepository() = default;

private:
    // The signed-in user's id; "User not authenticated" when there is none.
    QString userId() const;

    QString siteUrl_;
};

extern const Provider<std::shared_ptr<FuelHeroRepository>> fuelHeroRepositoryProvider;

}  // namespace korvanta
