/*
 * Builds the OBD hub page in two parts that rebuild separately. The connection part (live card
 * with disconnect, or a scan button) is rebuilt by renderConnection through its own consumer and
 * also by the adapter service's connectionChanged signal. The codes part lists the recent logged
 * trouble codes through renderCodes and its own consumer. Disconnecting and opening a parts search
 * start coroutines in scope_, so the click handlers do not wait for them.
 */
#include "features/obd/presentation/screens/obd_hub_screen.h"

#include "core/channels/url_launcher.h"
#include "core/theme/app_theme.h"
#include "features/obd/data/obd_ble_service.h"
#include "features/obd/domain/obd_models.h"
#include "features/obd/presentation/providers/obd_providers.h"
#include "features/obd/presentation/widgets/obd_ui.h"
#include "platform/log/app_logger.h"
#include "shared/widgets/fade_slide_in.h"
#include "shared/widgets/feature_scaffold.h"
#include "shared/widgets/glass_card.h"
#include "shared/widgets/layout_clearing.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace korvanta {

namespace {

// One logged trouble code: the code, its description or advice, and a parts search when the
// code has advice.
class DtcTile : public GlassCardV2 {
public:
    // The tile is built without content; the row is made first and handed over with setChild at
    // the end.
    DtcTile(const ObdDtcEvent& event, std::function<void(QString)> openSearch) : GlassCardV2(nullptr, QMargins(16, 12, 12, 12)) {
        setObjectName(QStringLiteral("obdDtcTile"));
        const auto advice = DtcRecommendation::forCode(event.dtcCode);
        auto* row = new QWidget;
        // The subtitle is the logged description when there is one, otherwise the advice text,
        // otherwise empty. An empty subtitle label is hidden so it leaves no blank line.
        const QString subtitle = event.description ? *event.description : advice ? advice->text : QString();
        QLabel* sub = makeObdLabel(subtitle, QStringLiteral("obdDtcSubtitle"), 13, AppTheme::darkTheme().secondaryText);
        QHBoxLayout* layout =
            makeObdTitledRow(row, 10, makeObdLabel(event.dtcCode, QStringLiteral("obdDtcCode"), 16, Qt::white, true), sub);
        if (subtitle.isEmpty()) sub->hide();
        // Only codes with advice (P0...) get a parts-search button, and its search uses the
        // upper-cased code from the advice.
        if (advice) {
            QToolButton* cart = makeObdIconButton(
                ObdIcon::cart, 24, obdText(QStringLiteral("obd.parts_search")) + QStringLiteral(" ") + advice->code,
                QStringLiteral("obdPartsSearch"));
            cart->setProperty("searchCode", advice->code);
            const QString code = advice->code;
            // The code and the callback are copied into the lambda; with the button as context,
            // the connection ends when the tile is deleted.
            QObject::connect(cart, &QToolButton::clicked, cart, [openSearch, code] { openSearch(code); });
            layout->addWidget(cart);
        }
        setChild(row);
    }
};

Task<void> launchUrl(QString url) {
    try {
        // A local of the coroutine, so it lives until launch finishes.
        const UrlLauncher launcher;  // lives in the frame while the call runs
        co_await launcher.launch(url);
    } catch (...) {
        // Failures stop here as a warning, so the caller sees none.
        AppLogger::warning(QStringLiteral("Opening the parts search failed"), std::current_exception());
    }
}

// Taking the shared_ptr by value keeps the service alive until the disconnect finishes.
Task<void> disconnectService(std::shared_ptr<ObdBleService> service) {
    co_await service->disconnect();
}

}  // namespace

ObdHubScreen::ObdHubScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container),
      connectionConsumer_(container, this, &ObdHubScreen::renderConnection),
      codesConsumer_(container, this, &ObdHubScreen::renderCodes) {
    setObjectName(QStringLiteral("ObdHubScreen"));
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    auto* connectionBox = new QWidget;
    connection_ = new QVBoxLayout(connectionBox);
    connection_->setContentsMargins(0, 0, 0, 0);
    connection_->setSpacing(12);
    layout->addWidget(connectionBox);

    auto* vehicles = makeObdButton(QStringLiteral("obd.my_vehicles"), ObdIcon::car, false, QStringLiteral("obdMyVehicles"));
    connect(vehicles, &QPushButton::clicked, this, [this] { obdPush(this, QStringLiteral("/vehicle")); });
    layout->addWidget(vehicles);
    layout->addSpacing(6);
    layout->addWidget(makeObdLabel(obdText(QStringLiteral("obd.recent_dtc")), QStringLiteral("obdRecentHeading"), 18, Qt::white, true));
    auto* codesBox = new QWidget;
    codes_ = new QVBoxLayout(codesBox);
    codes_->setContentsMargins(0, 0, 0, 0);
    codes_->setSpacing(10);
    layout->addWidget(codesBox);
    layout->addStretch();
    frame_ = installProfileMenuFrame(this, new FeatureScaffold(FeaturePage::obdHub, body));

    // The service says when its adapter comes or goes (a link can drop at any time).
    try {
        const auto service = container_.read(obdBleServiceProvider);
        connect(service.get(), &ObdBleService::connectionChanged, this, &ObdHubScreen::renderConnection);
    } catch (...) {
        // If the service cannot be read, the error is logged and the page still renders, just
        // without that signal.
        AppLogger::error(QStringLiteral("The OBD adapter service is not there"), std::current_exception());
    }
    renderConnection();
    renderCodes();
}

ObdHubScreen::~ObdHubScreen() = default;

// Watches all three providers before clearing, so each of them triggers this rebuild later.
void ObdHubScreen::renderConnection() {
    const bool supported = connectionConsumer_.watch(obdBleSupportedProvider);
    const auto service = connectionConsumer_.watch(obdBleServiceProvider);
    const auto live = connectionConsumer_.watch(obdLiveDataProvider);
    clearLayoutLater(connection_);
    const ThemeData t = AppTheme::darkTheme();
    if (!supported) {
        auto* card = new GlassCardV2(makeObdLabel(obdText(QStringLiteral("obd.web_only_history")), QStringLiteral("obdWebOnly"), 14));
        connection_->addWidget(new FadeSlideIn(card));
        return;
    }
    // A missing service is treated like a disconnected one and shows the scan button.
    if (service && service->isConnected()) {
        auto* lines = new QWidget;
        auto* linesLayout = new QVBoxLayout(lines);
        linesLayout->setContentsMargins(0, 0, 0, 0);
        linesLayout->setSpacing(6);
        // Falls back to "ELM327" when the service gives no adapter name.
        const QString name = service->connectedName().value_or(QStringLiteral("ELM327"));
        linesLayout->addWidget(makeObdLabel(obdText(QStringLiteral("obd.connected_live"), {{QStringLiteral("name"), name}}),
                                            QStringLiteral("obdConnectedLive"), 16, Qt::white, true));
        // Live lines appear only once a value is there; while loading or on an error the card
        // shows just the name line.
        if (const ObdLiveData* data = live.valueOrNull()) {
            int i = 0;
            for (const QString& line : obdLiveLines(*data, false)) {
                linesLayout->addWidget(makeObdLabel(line, QStringLiteral("obdLiveLine%1").arg(i++), 15));
            }
        }
        auto* card = new GlassCardV2(lines);
        card->setObjectName(QStringLiteral("obdLiveCard"));
        connection_->addWidget(card);
        connection_->addWidget(makeObdOpenMapButton(ObdIcon::map, true, this));
        auto* disconnect = makeObdButton(QStringLiteral("obd.disconnect"), ObdIcon::link, false, QStringLiteral("obdDisconnect"));
        connect(disconnect, &QPushButton::clicked, this, &ObdHubScreen::disconnectAdapter);
        connection_->addWidget(disconnect);
    } else {
        auto* scan = makeObdButton(QStringLiteral("obd.scan_adapters"), ObdIcon::bluetoothSearch, true, QStringLiteral("obdScanAdapters"));
        connect(scan, &QPushButton::clicked, this, [this] { obdPush(this, QStringLiteral("/obd/connect")); });
        connection_->addWidget(scan);
    }
    (void)t;
}

void ObdHubScreen::renderCodes() {
    const auto value = codesConsumer_.watch(recentDtcProvider);
    clearLayoutLater(codes_);
    const ThemeData t = AppTheme::darkTheme();
    // Three branches: the list (an empty list shows the "no codes" text), an error label, and a
    // loading bar while the fetch runs.
    value.when(
        [&](const QList<ObdDtcEvent>& events) {
            if (events.isEmpty()) {
                codes_->addWidget(makeObdLabel(obdText(QStringLiteral("obd.no_dtc")), QStringLiteral("obdNoDtc"), 14, t.secondaryText));
                return;
            }
            for (const ObdDtcEvent& event : events) {
                // Each tile's callback goes back to this screen's openPartsSearch.
                codes_->addWidget(new DtcTile(event, [this](QString code) { openPartsSearch(code); }));
            }
        },
        [&](std::exception_ptr error) { codes_->addWidget(makeObdErrorLabel(error, QStringLiteral("obdDtcError"))); },
        [&] { codes_->addWidget(makeObdLoadingBar(QStringLiteral("obdDtcLoading")), 0, Qt::AlignHCenter); });
}

void ObdHubScreen::disconnectAdapter() {
    // The service is read when the button is clicked, not captured at render time.
    scope_.launch(disconnectService(container_.read(obdBleServiceProvider)));
}

void ObdHubScreen::openPartsSearch(const QString& code) {
    // partsSearchUrl builds the address from the code; launchUrl handles any failure itself.
    scope_.launch(launchUrl(partsSearchUrl(code)));
}

}  // namespace korvanta
