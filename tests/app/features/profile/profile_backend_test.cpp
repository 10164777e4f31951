// The fuel-hero and user repositories and the settings page's account request against the
// running local backend (label "backend"): a new driver signs in with a mailed code, reads an
// empty dashboard, files a proof and finds it in the history, reads the materials of two
// languages and the fallback, the leaderboard's order, edits the profile (and meets a taken
// user name), uploads an avatar and fetches it from its public address, and finally asks for
// the account's deletion, which files its two rows and signs out. Skipped unless
// KORVANTA_BACKEND_ENV names the env file that backend/scripts/start.sh writes.
#include "tests/support/encoded_image.h"
#include "tests/support/local_backend.h"

#include "features/auth/data/auth_repository.h"
#include "features/profile/presentation/state/edit_profile_screen_state.h"
#include "features/settings/presentation/state/settings_screen_state.h"
#include "features/settings/presentation/state/sound_preview_player.h"
#include "platform/async/wait_for.h"
#include "platform/supabase/supabase_client.h"
#include "core/service_providers.h"
#include "shared/repositories/fuel_hero_repository.h"
#include "shared/repositories/user_repository.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using namespace korvanta::testing;

// A count straight from the database (the rows are the owner's alone, and the owner has signed
// out by then); -1 when psql cannot be reached.
int countRows(const LocalBackend& backend, const QString& sql) {
    QProcess psql;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* key : {"PGHOST", "PGPORT", "PGDATABASE"}) {
        environment.insert(QString::fromLatin1(key), backend.env.value(QString::fromLatin1(key)));
    }
    psql.setProcessEnvironment(environment);
    psql.start(QStringLiteral("psql"), {QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-Atc"), sql});
    if (!psql.waitForFinished(15000) || psql.exitCode() != 0) {
        return -1;
    }
    bool ok = false;
    const int count = QString::fromUtf8(psql.readAllStandardOutput()).trimmed().toInt(&ok);
    return ok ? count : -1;
}

class ProfileBackendTest : public LocalBackendClientTest {};

TEST_F(ProfileBackendTest, FuelHeroProfileAvatarAndAccountDeletion) {
    auto auth = std::make_shared<AuthRepository>(client.get(), QStringLiteral("support@korvanta.app"));
    UserRepository users(client.get());
    FuelHeroRepository hero(client.get(), QStringLiteral("https://korvanta.app"));

    // The leaderboard needs no sign-in: at most ten, highest first.
    const QList<FuelHeroLeaderboardEntry> board = waitFor(hero.getPublicLeaderboard());
    ASSERT_FALSE(board.isEmpty());
    EXPECT_LE(board.size(), 10);
    for (qsizetype i = 1; i < board.size(); ++i) {
        EXPECT_GE(board[i - 1].heroPoints, board[i].heroPoints);
    }

    const QString tag = QString::number(QRandomGenerator::global()->generate64(), 16);
    const QString email = QStringLiteral("profile-test-%1@example.com").arg(tag);
    ASSERT_NO_FATAL_FAILURE(signInWithMailedCode(*auth, *backend, email));
    const QString userId = auth->currentUser()->id;

    // A new driver: nothing yet; a proof is filed pending and listed.
    EXPECT_EQ(waitFor(hero.getDashboard()), FuelHeroDashboard{});
    EXPECT_TRUE(waitFor(hero.getProofHistory()).isEmpty());
    waitFor(hero.submitProof(QStringLiteral("public_post_small"), QStringLiteral("https://t.me/c/%1").arg(tag),
                             QStringLiteral("https://t.me/c/%1").arg(tag), QStringLiteral("note")));
    const QList<FuelHeroProof> proofs = waitFor(hero.getProofHistory());
    ASSERT_EQ(proofs.size(), 1);
    EXPECT_EQ(proofs[0], (FuelHeroProof{"public_post_small", "pending", 0}));

    // Materials by language, newest first; an unknown language gets the built-in pack.
    const QList<FuelHeroMaterial> ru = waitFor(hero.getMaterials(QStringLiteral("ru")));
    ASSERT_GE(ru.size(), 3);
    EXPECT_EQ(ru.first().materialType, "flyer_a5");
    EXPECT_EQ(ru.last().materialType, "social_post");
    const QList<FuelHeroMaterial> en = waitFor(hero.getMaterials(QStringLiteral("en-US")));
    ASSERT_EQ(en.size(), 2);
    EXPECT_EQ(en.first().materialType, "poster_a4");
    const QList<FuelHeroMaterial> fr = waitFor(hero.getMaterials(QStringLiteral("fr")));
    ASSERT_EQ(fr.size(), 1);
    EXPECT_EQ(fr[0].fileUrl, "https://korvanta.app/fuel-hero?lang=fr");

    // Profile edits; a taken user name is reported as such.
    const QString username = QStringLiteral("tester_%1").arg(tag.left(8));
    const AppUser edited = waitFor(users.updateProfile(EditProfileScreenState::updateFor(
        QStringLiteral(" Тест Тестов "), QStringLiteral("@") + username, QStringLiteral(" Проверка "))));
    EXPECT_EQ(edited.displayName, std::optional<QString>("Тест Тестов"));
    EXPECT_EQ(edited.username, std::optional<QString>(username));
    EXPECT_EQ(edited.bio, std::optional<QString>("Проверка"));
    try {
        waitFor(users.updateProfile(EditProfileScreenState::updateFor("x", "alex_msk", "y")));
        ADD_FAILURE() << "a taken user name was accepted";
    } catch (...) {
        EXPECT_EQ(EditProfileScreenState::saveErrorText(errorText(std::current_exception())),
                  QStringLiteral("profile.username_taken"));
    }

    // The avatar: stored under the user's folder, public, fetched back unchanged.
    const QByteArray png = testing::encodedImage({64, 64}, Qt::magenta, "PNG");
    const QString url = waitFor(users.uploadAvatar(userId, png, QStringLiteral("png")));
    EXPECT_TRUE(url.endsWith(QStringLiteral("/object/public/avatars/") + userId + QStringLiteral("/avatar.png"))) << url.toStdString();
    ProfileUpdate avatar;
    avatar.avatarUrl = url;
    EXPECT_EQ(waitFor(users.updateProfile(avatar)).avatarUrl, std::optional<QString>(url));
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
    ASSERT_TRUE(QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(reply->readAll(), png);
    reply->deleteLater();

    // The settings page's deletion request: two rows, then signed out.
    ProviderContainer container(std::vector<platform::state::Override>{
        authRepositoryProvider.overrideWithValue(auth),
        soundPreviewPlayerFactoryProvider.overrideWithValue(SoundPreviewPlayerFactory([] {
            return std::unique_ptr<SoundPreviewPlayer>(new AudioPlayerPreview);
        })),
    });
    SettingsScreenState settings(container);
    EXPECT_TRUE(waitFor(settings.deleteAccount()));
    EXPECT_FALSE(auth->currentUser().has_value());
    const int requests =
        countRows(*backend, QStringLiteral("select count(*) from account_deletion_requests where user_id = '%1'").arg(userId));
    ASSERT_GE(requests, 0) << "psql could not reach the local database";
    {
        EXPECT_EQ(requests, 1);
        EXPECT_EQ(countRows(*backend, QStringLiteral("select count(*) from notifications where user_id = '%1' and type = 'system'")
                                          .arg(userId)),
                  1);
    }
    // Signed out, a second request fails and the page would stay.
    EXPECT_FALSE(waitFor(settings.withdrawConsent()));
}

}  // namespace
}  // namespace korvanta
