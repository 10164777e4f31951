// Shared pieces of the sign-in page tests: test doubles of the two repositories, and a fixture
// with the application's Russian translations, a box store in a temporary folder, the
// dark theme, a provider container with the doubles and a small router with the sign-in
// routes shown by a phone-sized Navigator.
#pragma once

#include "core/theme/app_theme.h"
#include "core/theme/motion.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/presentation/screens/eula_screen.h"
#include "features/auth/presentation/screens/login_screen.h"
#include "features/auth/presentation/screens/otp_screen.h"
#include "features/auth/presentation/screens/welcome_screen.h"
#include "platform/async/wait_for.h"
#include "platform/boxes/box_helper.h"
#include "platform/boxes/box_store.h"
#include "platform/i18n/translator.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "shared/repositories/user_repository.h"
#include "tests/support/app_pages_test.h"
#include "tests/support/event_wait.h"
#include "tests/support/fake_auth_repository.h"
#include "tests/support/fake_user_repository.h"
#include "tests/support/test_environment.h"
#include "tests/support/translation_loaders.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace korvanta::testing {

using namespace std::chrono_literals;

inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = test::kEventWaitMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// Another process holding a box of `folder` open (its lock taken) while this object lives, as a
// second copy of the program would.
class BoxHeldElsewhere {
public:
    BoxHeldElsewhere(const QString& folder, const QString& box) {
        holder_.setProgram(QStringLiteral(BOX_LOCK_HOLDER));
        holder_.setArguments({folder, box});
        holder_.start();
        held_ = holder_.waitForStarted(10000) && holder_.waitForReadyRead(10000) &&
                holder_.readLine().trimmed() == QByteArray("open");
    }
    ~BoxHeldElsewhere() { release(); }
    bool held() const { return held_; }
    void release() {
        if (holder_.state() == QProcess::NotRunning) return;
        holder_.closeWriteChannel();
        if (!holder_.waitForFinished(10000)) holder_.kill();
        held_ = false;
    }

private:
    QProcess holder_;
    bool held_ = false;
};

class AuthPagesTest : public AppPagesTest {
protected:
    void SetUp() override {
        // The application's Russian texts, read from its translation file in the source tree.
        ASSERT_NO_FATAL_FAILURE(
            setUpPages(std::make_shared<SourceTranslationsLoader>(QStringLiteral(KORVANTA_AUTH_TRANSLATIONS))));
        const ThemeData theme = AppTheme::darkTheme();
        qApp->setPalette(theme.palette());
        qApp->setFont(theme.baseFont());
        qApp->setStyleSheet(theme.styleSheet());
        auth = std::make_shared<FakeAuthRepository>();
        users = std::make_shared<FakeUserRepository>();
        container = std::make_unique<ProviderContainer>(std::vector<platform::state::Override>{
            authRepositoryProvider.overrideWithValue(auth),
            userRepositoryProvider.overrideWithValue(users),
        });
    }

    void TearDown() override {
        navigator.reset();
        router.reset();
        container.reset();
        qApp->setStyleSheet(QString());
    }

    // Shows the sign-in routes starting at `location`.
    void show(const QString& location) {
        using platform::router::Route;
        using platform::router::RouteState;
        platform::router::RouterConfig config;
        config.initialLocation = location;
        config.routes = {
            Route::page("/welcome", [this](const RouteState&) { return new WelcomeScreen(*container); }),
            Route::page("/login", [this](const RouteState&) { return new LoginScreen(*container); }),
            Route::page("/otp",
                        [this](const RouteState& state) {
                            return new OtpScreen(*container, OtpScreen::argsFromQuery(state.queryParameters));
                        }),
            Route::page("/eula",
                        [this](const RouteState&) {
                            return new EulaScreen(*container, [this] { router->go(QStringLiteral("/map")); });
                        }),
            Route::page("/map", [](const RouteState&) { return new QLabel(QStringLiteral("map")); }),
        };
        navigator.reset();
        router = std::make_unique<platform::router::Router>(std::move(config));
        navigator = std::make_unique<platform::router::Navigator>(*router);
        navigator->resize(420, 860);
        navigator->show();
        QTest::qWait(10);
    }

    template <class Page>
    Page* page() const {
        return qobject_cast<Page*>(navigator->currentPage());
    }

    QString location() const { return router->currentLocation(); }

    QString t(const QString& key, const platform::i18n::TranslationArgs& args = {}) const {
        return translator->tr(key, args);
    }

    // Saves a picture of the window for looking at.
    void snapshot(const QString& name) {
        QTest::qWait(50);  // lets wrapped texts settle their heights
        const QString dir = qEnvironmentVariable("KORVANTA_TEST_TMP", QDir::tempPath()) + QStringLiteral("/auth_screens");
        QDir().mkpath(dir);
        navigator->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    std::shared_ptr<FakeAuthRepository> auth;
    std::shared_ptr<FakeUserRepository> users;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<platform::router::Router> router;
    std::unique_ptr<platform::router::Navigator> navigator;
};

}  // namespace korvanta::testing
