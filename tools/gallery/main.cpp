// The screen gallery: every route of the application rendered offscreen to PNG, in three
// sessions: signed out, signed in without the terms accepted, and signed in. It needs no
// backend: the session facts the router reads and the repositories the pages use are
// replaced by stand-ins in the provider container, and the boxes live in a temporary folder.
// Usage: korvanta_gallery [<output folder>]   (default: <build folder>/gallery)
// Each session gets a subfolder; index.txt lists every requested location, the location the
// redirect led to and the picture.
#include "app.h"
#include "road_gallery.h"
#include "companions_gallery.h"
#include "core/theme/motion.h"
#include "features/auth/data/auth_repository.h"
#include "features/map/presentation/providers/map_tile_providers.h"
#include "features/map/presentation/screens/map_screen.h"
#include "features/map/presentation/state/map_screen_state.h"
#include "platform/async/wait_for.h"
#include "platform/boxes/box_helper.h"
#include "platform/boxes/box_store.h"
#include "platform/i18n/translation_loader.h"
#include "platform/i18n/translator.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "routing/app_router.h"
#include "shared/repositories/user_repository.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace korvanta {
namespace {

// Counts for the welcome page; the last activity goes nowhere.
class GalleryUserRepository : public UserRepository {
public:
    Task<PlatformStats> getPlatformStats() override { co_return PlatformStats{12840, 317}; }
    Task<void> updateLastActive() override { co_return; }
    Task<std::optional<AppUser>> getCurrentUserProfile() override { co_return std::nullopt; }
};

// The sign-in pages are only shown, never submitted.
class GalleryAuthRepository : public AuthRepository {
public:
    std::optional<platform::supabase::User> currentUser() const override { return std::nullopt; }
};

struct Session {
    QString name;
    bool signedIn;
    bool accepted;
};

// Runs the event loop for a while so that pages settle (first turns, text heights).
void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

QString slug(const QString& location) {
    QString text = location;
    text.replace(QRegularExpression(QStringLiteral("\\?.*$")), QString());
    text.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    text.remove(QRegularExpression(QStringLiteral("^_+|_+$")));
    return text.isEmpty() ? QStringLiteral("root") : text;
}

int render(const QString& outDir) {
    QTemporaryDir boxes;
    if (!boxes.isValid()) {
        std::fprintf(stderr, "gallery: no temporary folder\n");
        return 1;
    }
    platform::boxes::BoxStore store(boxes.path());
    platform::boxes::BoxHelper::setStore(&store);
    platform::async::waitFor(store.open(QStringLiteral("settings")));

    platform::i18n::TranslatorConfig config;
    config.saveLocale = false;
    platform::i18n::Translator translator(config, std::make_shared<platform::i18n::JsonTranslationLoader>());
    translator.initialize();
    platform::i18n::Translator::setCurrent(&translator);
    // Still pictures: the animations hold their first frame.
    Motion::setReduced(true);
    platform::router::Navigator::setReducedMotion(true);

    const QList<Session> sessions{
        {QStringLiteral("1_signed_out"), false, false},
        {QStringLiteral("2_signed_in_without_terms"), true, false},
        {QStringLiteral("3_signed_in"), true, true},
    };
    QStringList locations = appRouteSampleLocations();
    locations << QStringLiteral("/") << QStringLiteral("/no/such/page");

    QFile indexFile(outDir + QStringLiteral("/index.txt"));
    if (!QDir().mkpath(outDir) || !indexFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "gallery: cannot write to %s\n", qPrintable(outDir));
        return 1;
    }
    QTextStream index(&indexFile);
    int failures = 0;
    int written = 0;
    for (const Session& session : sessions) {
        const QString folder = outDir + u'/' + session.name;
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        RouterSession facts{[signedIn = session.signedIn] { return signedIn; },
                            [accepted = session.accepted] { return accepted; }};
        std::vector<platform::state::Override> overrides{
            routerSessionProvider.overrideWithValue(facts),
            userRepositoryProvider.overrideWithValue(
                std::static_pointer_cast<UserRepository>(std::make_shared<GalleryUserRepository>())),
            authRepositoryProvider.overrideWithValue(
                std::static_pointer_cast<AuthRepository>(std::make_shared<GalleryAuthRepository>())),
            // No network here: the map draws its neutral ground without asking for tiles.
            mapTileLoaderProvider.overrideWithValue(static_cast<platform::tilemap::TileLoader*>(nullptr)),
        };
        for (platform::state::Override& road : gallery::roadOverrides()) overrides.push_back(std::move(road));
        ProviderContainer container(std::move(overrides));
        auto app = std::make_unique<KorvantaApp>(container);
        app->resize(420, 860);
        app->show();
        settle(200);
        if (!app->router()) {
            std::fprintf(stderr, "gallery: the router could not be built\n");
            return 1;
        }
        int number = 0;
        for (const QString& location : locations) {
            app->router()->go(location);
            settle(150);
            const QString file = QStringLiteral("%1_%2.png").arg(++number, 2, 10, QLatin1Char('0')).arg(slug(location));
            const bool saved = app->grab().save(folder + u'/' + file);
            failures += saved ? 0 : 1;
            written += saved ? 1 : 0;
            index << session.name << '\t' << location << "\t-> " << app->router()->currentLocation() << '\t'
                  << (saved ? file : QStringLiteral("(not saved)")) << '\n';
        }
        if (session.signedIn && session.accepted) {
            // The map tab at three zooms: clusters over the country, clusters and pins over
            // Moscow, pins in the streets.
            app->router()->go(QStringLiteral("/map"));
            settle(300);
            MapScreen* shown = nullptr;
            for (MapScreen* candidate : app->findChildren<MapScreen*>()) {
                if (candidate->isVisible()) shown = candidate;
            }
            if (auto* map = shown) {
                for (const double zoom : {5.0, 10.0, 14.0}) {
                    map->state()->mapController->move({55.7558, 37.6173}, zoom);
                    settle(400);
                    const QString file = QStringLiteral("%1_map_zoom_%2.png").arg(++number, 2, 10, QLatin1Char('0')).arg(int(zoom));
                    const bool saved = app->grab().save(folder + u'/' + file);
                    failures += saved ? 0 : 1;
                    written += saved ? 1 : 0;
                    index << session.name << "\t/map (zoom " << zoom << ")\t-> /map\t" << file << '\n';
                }
                // A station picked from the map: its panel over the list sheet.
                if (!map->clusters().isEmpty()) {
                    map->state()->tapStation(map->clusters().front().primary(), map->clusters().front().center);
                    settle(400);
                    const QString file = QStringLiteral("%1_map_station_selected.png").arg(++number, 2, 10, QLatin1Char('0'));
                    const bool saved = app->grab().save(folder + u'/' + file);
                    failures += saved ? 0 : 1;
                    written += saved ? 1 : 0;
                    index << session.name << "\t/map (station selected)\t-> /map\t" << file << '\n';
                }
            }
            app->router()->go(QStringLiteral("/road"));
            settle(200);
            failures += gallery::renderRoadSheets(app.get(), container, folder, index, number, written);
        }
        app.reset();
        settle(20);
    }
    written += renderMapCompanions(outDir);
    platform::i18n::Translator::setCurrent(nullptr);
    platform::boxes::BoxHelper::setStore(nullptr);
    std::printf("gallery: %d pictures in %s\n", written, qPrintable(outDir));
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace korvanta

int main(int argc, char** argv) {
    // Offscreen unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const QString out = arguments.size() > 1 ? arguments[1]
                                             : QDir(QApplication::applicationDirPath() + QStringLiteral("/../gallery"))
                                                   .absolutePath();
    return korvanta::render(out);
}
