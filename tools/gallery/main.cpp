// The screen gallery: every route of the application rendered offscreen to PNG, in three
// sessions: signed out, signed in without the terms accepted, and signed in. It needs no
// backend: the session facts the router reads and the repositories the pages use are
// replaced by stand-ins in the provider container, and the boxes live in a temporary folder.
// Usage: korvanta_gallery [<output folder>]   (default: <build folder>/gallery)
// Each session gets a subfolder; index.txt lists every requested location, the location the
// redirect led to and the picture.
#include "app.h"
#include "core/theme/motion.h"
#include "features/auth/data/auth_repository.h"
#include "features/loyalty/data/loyalty_repository.h"
#include "features/loyalty/presentation/widgets/loyalty_flip_card.h"
#include "features/obd/data/obd_ble_service.h"
#include "features/obd/data/obd_repository.h"
#include "features/obd/presentation/screens/obd_connect_screen.h"
#include "features/obd/presentation/state/obd_connect_screen_state.h"
#include "plugins/bluetooth_le/bluetooth_le_plugin.h"
#include "plugins/bluetooth_le/simulated_elm327.h"
#include "runtime/binary_messenger.h"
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

// A wallet with three cards (each barcode kind the back draws) and the programmes to add more.
class GalleryLoyaltyRepository : public LoyaltyRepository {
public:
    static QList<UserLoyaltyCard> sampleCards() {
        const auto card = [](QString id, QString program, QString alias, QString color, QString barcode,
                             QString format, double discount, double cashback, double bank) {
            UserLoyaltyCard c;
            c.id = std::move(id);
            c.programName = std::move(program);
            c.cardAlias = std::move(alias);
            c.logoColor = std::move(color);
            c.barcode = std::move(barcode);
            c.barcodeFormat = std::move(format);
            c.discountPercent = discount;
            c.cashbackPercent = cashback;
            c.bankCashbackPercent = bank;
            return c;
        };
        return {card("c1", QStringLiteral("Лукойл"), QStringLiteral("Лукойл ···4419"), "#D32F2F", "4607001774419",
                     "ean13", 3, 1.5, 0),
                card("c2", QStringLiteral("СберСпасибо"), QStringLiteral("Основная"), "1B8A3A", "2202200012345678",
                     "code128", 0, 0, 5),
                card("c3", QStringLiteral("Газпромнефть"), QString(), "#0D47A1", "GPN-7704-5512-9900", "qrCode", 2, 1,
                     0)};
    }
    Task<QList<LoyaltyProgram>> fetchPrograms() override {
        co_return QList<LoyaltyProgram>{{"p1", "tatneft", QStringLiteral("Татнефть"), 2, 1},
                                        {"p2", "lukoil", QStringLiteral("Лукойл"), 3, 1.5}};
    }
    Task<QList<UserLoyaltyCard>> fetchUserCards() override { co_return sampleCards(); }
    Task<std::optional<PriceForYouResult>> priceForYou(QString) override { co_return std::nullopt; }
};

// Two vehicles and three logged trouble codes; writes go nowhere.
class GalleryObdRepository : public ObdRepository {
public:
    Task<QList<UserVehicle>> fetchVehicles() override {
        co_return QList<UserVehicle>{{QStringLiteral("v1"), QStringLiteral("Lada"), QStringLiteral("Vesta"), 2019, 48200, true},
                                     {QStringLiteral("v2"), QStringLiteral("Kia"), QStringLiteral("Rio"), 2015, std::nullopt, false}};
    }
    Task<UserVehicle> addVehicle(bool isPrimary, QString make, QString model, std::optional<int> year) override {
        co_return UserVehicle{QStringLiteral("v3"), make, model, year, std::nullopt, isPrimary};
    }
    Task<QList<ObdDtcEvent>> fetchRecentDtc() override {
        co_return QList<ObdDtcEvent>{{QStringLiteral("P0301"), std::nullopt},
                                     {QStringLiteral("P0171"), QStringLiteral("Бедная смесь, банк 1")},
                                     {QStringLiteral("U0100"), std::nullopt}};
    }
    Task<void> logDtcEvent(std::optional<QString>, QString) override { co_return; }
};

// The OBD pages with the simulated adapter connected: the hub with live values and the connect
// page after a connect, beside the session folders.
bool renderConnectedObd(KorvantaApp& app, ProviderContainer& container, const QString& outDir,
                        void (*settle)(int)) {
    bool saved = true;
    app.router()->go(QStringLiteral("/obd"));
    app.router()->push(QStringLiteral("/obd/connect"));
    settle(150);
    ObdConnectScreen* screen = nullptr;
    for (ObdConnectScreen* candidate : app.findChildren<ObdConnectScreen*>()) {
        if (candidate->isVisible()) screen = candidate;
    }
    if (screen == nullptr) return false;
    const ObdBleDevice adapter{QString::fromLatin1(plugins::SimulatedElm327::kAdapterId),
                               QString::fromLatin1(plugins::SimulatedElm327::kAdapterName), -52};
    screen->state()->foundAdapters = {adapter};
    screen->state()->connectTo(adapter);
    for (int i = 0; i < 300 && screen->state()->connecting; ++i) settle(20);
    settle(150);
    saved = app.grab().save(outDir + QStringLiteral("/obd_connect_connected.png")) && saved;
    app.router()->go(QStringLiteral("/obd"));
    settle(300);
    saved = app.grab().save(outDir + QStringLiteral("/obd_hub_connected.png")) && saved;
    platform::async::waitFor(container.read(obdBleServiceProvider)->disconnect());
    return saved;
}

// The flip card's two faces, flat, beside the session folders.
bool renderFlipCardFaces(ProviderContainer& container, const QString& outDir) {
    bool saved = true;
    const auto cards = GalleryLoyaltyRepository::sampleCards();
    for (int i = 0; i < cards.size(); ++i) {
        LoyaltyFlipCard flip(container, cards[i]);
        flip.resize(388, LoyaltyFlipCard::kCardHeight);
        saved = flip.renderFace(false, 388).save(outDir + QStringLiteral("/loyalty_flip_card_%1_front.png").arg(i + 1)) && saved;
        saved = flip.renderFace(true, 388).save(outDir + QStringLiteral("/loyalty_flip_card_%1_back.png").arg(i + 1)) && saved;
    }
    return saved;
}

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
        // The Bluetooth channel with the simulated adapter, answering at once.
        runtime::LocalMessenger messenger;
        plugins::SimulatedElm327Options simulation;
        simulation.replyDelayMs = 0;
        simulation.advertiseIntervalMs = 50;
        plugins::BluetoothLePlugin bluetooth(&messenger, std::make_unique<plugins::SimulatedElm327>(simulation));
        ProviderContainer container(std::vector<platform::state::Override>{
            obdRepositoryProvider.overrideWithValue(
                std::static_pointer_cast<ObdRepository>(std::make_shared<GalleryObdRepository>())),
            obdBleServiceProvider.overrideWithValue(std::make_shared<ObdBleService>(&messenger)),
            routerSessionProvider.overrideWithValue(facts),
            userRepositoryProvider.overrideWithValue(
                std::static_pointer_cast<UserRepository>(std::make_shared<GalleryUserRepository>())),
            authRepositoryProvider.overrideWithValue(
                std::static_pointer_cast<AuthRepository>(std::make_shared<GalleryAuthRepository>())),
            loyaltyRepositoryProvider.overrideWithValue(
                std::static_pointer_cast<LoyaltyRepository>(std::make_shared<GalleryLoyaltyRepository>())),
        });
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
        if (session.signedIn && session.accepted && !renderFlipCardFaces(container, outDir)) ++failures;
        if (session.signedIn && session.accepted && !renderConnectedObd(*app, container, outDir, &settle)) ++failures;
        app.reset();
        settle(20);
    }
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
