// Shared pieces of the router and shell tests: doubles of the user and sign-in repositories
// (no backend), the application's Russian texts, a box store in a temporary folder, the dark
// theme, and the root view over a container whose session facts the test sets.
#pragma once

#include "app.h"
#include "core/theme/app_theme.h"
#include "core/theme/motion.h"
#include "features/auth/data/auth_repository.h"
#include "platform/async/sleep.h"
#include "platform/async/wait_for.h"
#include "platform/boxes/box_helper.h"
#include "platform/boxes/box_store.h"
#include "platform/i18n/translation_loader.h"
#include "platform/i18n/translator.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "routing/app_router.h"
#include "shared/services/app_settings_store.h"
#include "tests/support/app_pages_test.h"
#include "tests/support/fake_user_repository.h"
#include "tests/support/test_environment.h"
#include "shared/repositories/user_repository.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace korvanta::testing {

// Answers the sign-in calls without a backend (the pages are only shown, not used).
class IdleAuthRepository : public AuthRepository {
public:
    std::optional<platform::supabase::User> currentUser() const override { return std::nullopt; }
};

// The session facts the router reads, set by the test.
struct SessionFacts {
    bool signedIn = false;
    bool accepted = false;
    bool acceptedFromBox = false;  // read "eula_accepted" from the box store instead
};

class RoutingTest : public AppPagesTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(setUpPages(std::make_shared<platform::i18n::JsonTranslationLoader>()));
        users = std::make_shared<FakeUserRepository>();
    }

    void TearDown() override {
        app.reset();
        container.reset();
    }

    // A container with the doubles and the facts; the router is built on first read.
    void makeContainer() {
        RouterSession session{
            [facts = facts] { return facts->signedIn; },
            [facts = facts, settings = std::make_shared<AppSettingsStore>(store.get())] {
                return facts->acceptedFromBox ? settings->get(settings_keys::eulaAccepted) : facts->accepted;
            },
        };
        container = std::make_unique<ProviderContainer>(std::vector<platform::state::Override>{
            routerSessionProvider.overrideWithValue(session),
            userRepositoryProvider.overrideWithValue(std::static_pointer_cast<UserRepository>(users)),
            authRepositoryProvider.overrideWithValue(
                std::static_pointer_cast<AuthRepository>(std::make_shared<IdleAuthRepository>())),
        });
    }

    // The root view, phone-sized and shown.
    KorvantaApp& showApp() {
        makeContainer();
        app = std::make_unique<KorvantaApp>(*container);
        app->resize(420, 860);
        app->show();
        settle();
        return *app;
    }

    platform::router::Router& router() const { return *app->router(); }
    platform::router::Navigator& navigator() const { return *app->navigator(); }
    QString location() const { return app->router()->currentLocation(); }

    void go(const QString& location) {
        router().go(location);
        settle();
    }
    // Lets queued work (first turns of pages, provider flushes) run.
    static void settle(int ms = 20) { QTest::qWait(ms); }

    // The page the user sees: the top page, or inside a shell its tab page.
    QWidget* visiblePage() const {
        platform::router::Navigator* nav = app->navigator();
        while (nav && nav->childNavigator()) {
            nav = nav->childNavigator();
        }
        return nav ? nav->currentPage() : nullptr;
    }

    QString t(const QString& key) const { return translator->tr(key); }

    // Saves a picture of the root view under the test folder, for looking at.
    void snapshot(const QString& name) {
        settle(60);
        const QString dir =
            qEnvironmentVariable("KORVANTA_TEST_TMP", QDir::tempPath()) + QStringLiteral("/routing");
        QDir().mkpath(dir);
        app->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    std::shared_ptr<SessionFacts> facts = std::make_shared<SessionFacts>();
    std::shared_ptr<FakeUserRepository> users;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<KorvantaApp> app;
};

}  // namespace korvanta::testing
