/*
 * Builds the adapter search page from its ObdConnectScreenState. A full render clears the body and
 * rebuilds the hint, the scan button, the error, the connected name, the reading card and the
 * adapter rows. It runs on the state's changed signal and whenever a watched provider changes. The
 * readingChanged signal goes to refreshReading instead, which rewrites the reading labels that
 * render kept in readingLines_. It falls back to a full render only when the number of lines
 * changes or a label is gone.
 */
#include "features/obd/presentation/screens/obd_connect_screen.h"

#include "core/theme/app_theme.h"
#include "core/theme/palette.h"
#include "features/obd/presentation/providers/obd_providers.h"
#include "features/obd/presentation/state/obd_connect_screen_state.h"
#include "features/obd/presentation/widgets/obd_ui.h"
#include "shared/widgets/feature_scaffold.h"
#include "shared/widgets/glass_card.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/layout_clearing.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvanta {

namespace {

const QColor kErrorRed = QColor::fromRgba(palette::error);

// The adapter card: a tap anywhere on it does what its link button does.
class AdapterCard : public GlassCardV2 {
public:
    // Without a link (while connecting) there is no hand cursor, and a tap does nothing.
    AdapterCard(QWidget* content, QToolButton* link) : GlassCardV2(content, QMargins(16, 12, 12, 12)), link_(link) {
        if (link_) setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Only a left press arms the tap; any other button disarms it.
        pressed_ = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A tap needs a left press and a left release inside the card, so dragging off the card
        // before releasing cancels it. The flag is reset on every release.
        const bool tapped = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        pressed_ = false;
        event->accept();
        // The link is a QPointer, so a button already deleted by a rebuild reads as null and is
        // skipped. A disabled button is also skipped.
        if (tapped && link_ && link_->isEnabled()) link_->click();
    }

private:
    // Not owned: the button lives inside the card's content.
    QPointer<QToolButton> link_;
    bool pressed_ = false;
};

QWidget* adapterRow(ObdConnectScreenState* state, const ObdBleDevice& device, int index) {
    auto* row = new QWidget;
    QHBoxLayout* layout = makeObdTitledRow(
        row, 12, makeObdLabel(device.name, QStringLiteral("obdAdapterName"), 16, Qt::white, true),
        makeObdLabel(QStringLiteral("RSSI ") + QString::number(device.rssi), QStringLiteral("obdAdapterRssi"), 13,
                     AppTheme::darkTheme().secondaryText));
    QToolButton* link = nullptr;
    // While a connection attempt runs, every row shows a spinner instead of a button, so no second
    // attempt can start.
    if (state->connecting) {
        layout->addWidget(new ObdSpinner(22));
    } else {
        link = makeObdIconButton(ObdIcon::link, 26,
                                 obdText(QStringLiteral("obd.connect_adapter")) + QStringLiteral(" ") + device.name,
                                 QStringLiteral("obdConnectAdapter%1").arg(index));
        // The device is captured by value, so the lambda keeps its own copy after the loop ends.
        // With state as the context, the connection is dropped if the state object is destroyed.
        QObject::connect(link, &QToolButton::clicked, state, [state, device] { state->connectTo(device); });
        layout->addWidget(link);
    }
    auto* card = new AdapterCard(row, link);
    card->setObjectName(QStringLiteral("obdAdapterRow"));
    return card;
}

}  // namespace

ObdConnectScreen::ObdConnectScreen(ProviderContainer& container, QWidget* parent)
    : StateScreen(parent, container), container_(container), consumer_(container, this, &ObdConnectScreen::render) {
    setObjectName(QStringLiteral("ObdConnectScreen"));
    content_ = new QWidget;
    body_ = new QVBoxLayout(content_);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(14);
    frame_ = installProfileMenuFrame(this, new FeatureScaffold(FeaturePage::obdConnect, content_));
    // State changes rebuild the page, while reading updates take the in-place path.
    connect(state_, &ObdConnectScreenState::changed, this, &ObdConnectScreen::render);
    connect(state_, &ObdConnectScreenState::readingChanged, this, &ObdConnectScreen::refreshReading);
    // The first render builds the page before any signal arrives.
    render();
}

void ObdConnectScreen::refreshReading() {
    // New values in the same labels, so focus and the rest of the page stay as they are; a
    // reading with a line more or less (the codes line) rebuilds the page.
    const QStringList lines = state_->reading ? obdLiveLines(*state_->reading, true) : QStringList();
    // Example: the old reading had 3 labels and the new one has 4 lines (a codes line appeared),
    // so the page rebuilds. A reading that becomes empty rebuilds too, unless no labels were
    // shown.
    bool same = lines.size() == readingLines_.size();
    // A label deleted by another rebuild turns its QPointer null, which also forces a rebuild.
    for (const QPointer<QLabel>& label : readingLines_) same = same && label;
    if (!same) {
        render();
        return;
    }
    for (int i = 0; i < lines.size(); ++i) readingLines_[i]->setText(lines[i]);
}

void ObdConnectScreen::render() {
    // Watched first, so consumer_ records this dependency on every render.
    const bool supported = consumer_.watch(obdBleSupportedProvider);
    clearLayoutLater(body_);
    // Cleared together with the layout, so refreshReading only ever sees labels from this render.
    readingLines_.clear();
    const ThemeData t = AppTheme::darkTheme();
    if (!supported) {
        body_->addWidget(makeObdLabel(obdText(QStringLiteral("obd.web_only_history")), QStringLiteral("obdWebOnly"), 14,
                                      t.secondaryText));
        return;
    }
    body_->addWidget(makeObdLabel(obdText(QStringLiteral("obd.ble_hint")), QStringLiteral("obdBleHint"), 14, t.secondaryText));

    auto* scan = makeObdButton(QStringLiteral("obd.start_scan"), ObdIcon::search, true, QStringLiteral("obdStartScan"));
    // While scanning, the button keeps its place but loses its icon, is disabled and shows a
    // spinner placed at (14, 12) inside the button.
    if (state_->scanning) {
        scan->setIcon(QIcon());
        scan->setEnabled(false);
        auto* ring = new ObdSpinner(18, scan);
        ring->move(14, 12);
        kit::setLook(scan, Look::ObdScanBusy);
    }
    connect(scan, &QPushButton::clicked, state_, &ObdConnectScreenState::scan);
    body_->addWidget(scan);

    if (state_->errorText) body_->addWidget(makeObdLabel(*state_->errorText, QStringLiteral("obdError"), 14, kErrorRed));
    if (state_->connectedName) {
        body_->addWidget(makeObdLabel(obdText(QStringLiteral("obd.connected")) + QStringLiteral(": ") + *state_->connectedName,
                                      QStringLiteral("obdConnectedName"), 15, Qt::white, true));
    }
    if (state_->reading) {
        auto* lines = new QWidget;
        auto* linesLayout = new QVBoxLayout(lines);
        linesLayout->setContentsMargins(0, 0, 0, 0);
        linesLayout->setSpacing(6);
        int i = 0;
        // The labels are kept in readingLines_ in the same order as obdLiveLines, which
        // refreshReading relies on when it sets texts by index.
        for (const QString& line : obdLiveLines(*state_->reading, true)) {
            QLabel* label = makeObdLabel(line, QStringLiteral("obdReadingLine%1").arg(i++), 15);
            readingLines_.append(label);
            linesLayout->addWidget(label);
        }
        auto* card = new GlassCardV2(lines);
        card->setObjectName(QStringLiteral("obdReadingCard"));
        body_->addWidget(card);
        body_->addWidget(makeObdOpenMapButton(ObdIcon::car, false, this));
    }
    // While a scan runs with nothing found yet, neither rows nor the "no adapters" text are shown.
    if (!state_->foundAdapters.isEmpty() || state_->scanning) {
        int index = 0;
        for (const ObdBleDevice& device : state_->foundAdapters) body_->addWidget(adapterRow(state_, device, index++));
    } else {
        body_->addWidget(makeObdLabel(obdText(QStringLiteral("obd.no_adapters")), QStringLiteral("obdNoAdapters"), 14,
                                      t.secondaryText));
    }
    // The stretch keeps the content at the top of the page.
    body_->addStretch();
}

}  // namespace korvanta
