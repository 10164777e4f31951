/*
 * Shared building blocks for the OBD pages: line icons drawn on a glyph grid, buttons and labels
 * styled through kit helpers in the dark theme's colours, text for live readings, the parts-price
 * search address and router shortcuts. The widget factories return widgets without a parent, so
 * the layout or widget they are added to becomes their owner. ObdSpinner runs a looping animation
 * only while shown and repaints on each angle step.
 */
#include "features/obd/presentation/widgets/obd_ui.h"

#include "core/public_config.h"
#include "core/theme/app_theme.h"
#include "core/theme/motion.h"
#include "platform/core/exception.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "shared/widgets/feature_scaffold.h"
#include "shared/widgets/glyph_icons.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/line_glyph.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QPointer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace korvanta {

namespace {

// Each case draws in the grid coordinates prepared by glyph::beginGrid. The filled cases change
// the brush, and the closing restore() returns the painter to the state saved for that grid, so
// the brush does not carry over to later painting.
void paintObdIcon(QPainter& painter, ObdIcon icon, const QRectF& box, const QColor& color) {
    glyph::beginGrid(painter, box, color);
    switch (icon) {
    case ObdIcon::search:
        glyph::drawMagnifier(painter);
        break;
    case ObdIcon::bluetoothSearch:
        painter.drawPath(glyph::pathThrough({{4, 8}, {12, 16}, {8, 20}, {8, 4}, {12, 8}, {4, 16}}));
        painter.drawEllipse(QPointF(17, 11), 3.2, 3.2);
        painter.drawLine(QPointF(19.4, 13.4), QPointF(22, 16));
        break;
    case ObdIcon::car:
        painter.drawPath(glyph::pathThrough({{3, 16}, {3, 12}, {6, 6.5}, {18, 6.5}, {21, 12}, {21, 16}}, true));
        painter.drawLine(QPointF(4, 12), QPointF(20, 12));
        painter.setBrush(color);
        painter.drawEllipse(QPointF(7, 17.5), 1.8, 1.8);
        painter.drawEllipse(QPointF(17, 17.5), 1.8, 1.8);
        break;
    // The braces give the QPainterPath its own scope, which C++ requires for a declaration with an
    // initializer inside a case.
    case ObdIcon::map: {
        QPainterPath pin;
        pin.moveTo(12, 21);
        pin.cubicTo(6, 14, 5, 11, 5, 9);
        // The arc starts at the left point (5, 9) and sweeps 180 degrees over the top to (19, 9),
        // forming the pin's round head. The two cubic curves join its ends to the tip at (12, 21).
        pin.arcTo(QRectF(5, 2, 14, 14), 180, -180);
        pin.cubicTo(19, 11, 18, 14, 12, 21);
        painter.drawPath(pin);
        painter.drawEllipse(QPointF(12, 9), 2.5, 2.5);
        break;
    }
    case ObdIcon::plus:
        glyph::drawPlus(painter);
        break;
    case ObdIcon::cart:
        painter.drawPath(glyph::pathThrough({{2, 4}, {5, 4}, {8, 15}, {18, 15}, {21, 7}, {6, 7}}));
        painter.setBrush(color);
        painter.drawEllipse(QPointF(9, 19), 1.5, 1.5);
        painter.drawEllipse(QPointF(17, 19), 1.5, 1.5);
        break;
    case ObdIcon::link:
        painter.drawRoundedRect(QRectF(2.5, 8.5, 10, 7), 3.5, 3.5);
        painter.drawRoundedRect(QRectF(11.5, 8.5, 10, 7), 3.5, 3.5);
        break;
    }
    painter.restore();
}

}  // namespace

QString obdText(const QString& key, const platform::i18n::TranslationArgs& args) {
    return platform::i18n::tr(key, args);
}

QIcon obdIcon(ObdIcon icon, const QColor& color) {
    return glyph::paintedIcon(
        [icon](QPainter& painter, const QRectF& box, const QColor& tint) { paintObdIcon(painter, icon, box, tint); },
        color, 0.4);
}

void styleObdButton(QPushButton* button, bool filled) {
    kit::styleAccentButton(button, filled, true);
}

// Filled buttons get a white icon and outlined ones an icon in the primary colour, each matching
// the background its style gives.
QPushButton* makeObdButton(const QString& textKey, ObdIcon icon, bool filled, const QString& objectName) {
    auto* button = new QPushButton(obdIcon(icon, filled ? QColor(Qt::white) : AppTheme::darkTheme().colors.primary),
                                   obdText(textKey));
    button->setObjectName(objectName);
    button->setIconSize(QSize(20, 20));
    button->setCursor(Qt::PointingHandCursor);
    styleObdButton(button, filled);
    return button;
}

QLabel* makeObdLabel(const QString& text, const QString& objectName, int pixelSize, const QColor& color, bool bold) {
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    kit::setTextStyle(label, TextStyle{pixelSize, bold ? 700 : 0, color});
    return label;
}

QPushButton* makeObdOpenMapButton(ObdIcon icon, bool filled, QWidget* from) {
    QPushButton* button = makeObdButton(QStringLiteral("obd.open_map_driving"), icon, filled, QStringLiteral("obdOpenMap"));
    // `from` is both the connection's context and the widget whose router is looked up. The
    // connection ends when that widget is destroyed, so a click never navigates from a page that
    // is gone.
    QObject::connect(button, &QPushButton::clicked, from, [from] { obdGo(from, QStringLiteral("/map")); });
    return button;
}

QHBoxLayout* makeObdTitledRow(QWidget* row, int spacing, QLabel* title, QLabel* subtitle) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    // Stretch 1 lets the text column take the free width; the caller appends its trailing control
    // to the returned layout after it.
    layout->addLayout(texts, 1);
    return layout;
}

QToolButton* makeObdIconButton(ObdIcon icon, int iconSize, const QString& tooltip, const QString& objectName) {
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setIcon(obdIcon(icon, AppTheme::darkTheme().colors.primary));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    kit::setLook(button, Look::ObdIconButton);
    return button;
}

QLabel* makeObdErrorLabel(std::exception_ptr error, const QString& objectName) {
    return makeObdLabel(obdText(QStringLiteral("common.error")) + QStringLiteral(": ") + errorText(error), objectName, 14,
                        AppTheme::darkTheme().secondaryText);
}

QWidget* makeObdLoadingBar(const QString& objectName) {
    auto* progress = new QProgressBar;
    progress->setObjectName(objectName);
    // A 0..0 range makes QProgressBar show a busy indicator instead of a percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(120, 4);
    return progress;
}

QString obdValueText(std::optional<int> value) {
    return value ? QString::number(*value) : QStringLiteral("—");
}

QString obdFuelRateText(std::optional<double> value) {
    if (!value) return QStringLiteral("—");
    // Whole finite numbers get exactly one decimal, so 12 becomes "12.0". Others use
    // QString::number's default format: 7.25 stays "7.25" and 12.3456789 becomes "12.3457".
    // Infinity and NaN fail isfinite and take that path too.
    if (std::isfinite(*value) && *value == std::floor(*value)) return QString::number(*value, 'f', 1);
    return QString::number(*value);
}

QStringList obdLiveLines(const ObdLiveData& data, bool withCodes) {
    QStringList lines{
        QStringLiteral("RPM: ") + obdValueText(data.rpm),
        obdText(QStringLiteral("obd.coolant")) + QStringLiteral(": ") + obdValueText(data.coolantC) + QStringLiteral(" °C"),
        obdText(QStringLiteral("obd.fuel_rate")) + QStringLiteral(": ") + obdFuelRateText(data.fuelRateLph) +
            QStringLiteral(" L/h"),
    };
    // The codes line is added only when asked for and when at least one code is present, joined
    // with commas.
    if (withCodes && !data.dtcs.isEmpty()) lines.append(QStringLiteral("DTC: ") + data.dtcs.join(QStringLiteral(", ")));
    return lines;
}

QString partsSearchUrl(const QString& code) {
    const QString host = publicConfigValue(QStringLiteral("PARTS_SEARCH_HOST"), QStringLiteral("parts.korvanta.app"));
    // The code is percent-encoded so that reserved characters in it cannot change the query;
    // "P0301" passes unchanged. The host falls back to a built-in default when the configuration
    // has none.
    return QStringLiteral("https://") + host + QStringLiteral("/Price/?pcode=") +
           QString::fromLatin1(QUrl::toPercentEncoding(code));
}

void obdGo(QWidget* from, const QString& location) {
    // When no router is found for `from`, the call does nothing; obdPush behaves the same way.
    if (platform::router::Router* router = platform::router::Navigator::routerOf(from)) router->go(location);
}

void obdPush(QWidget* from, const QString& location) {
    if (platform::router::Router* router = platform::router::Navigator::routerOf(from)) router->push(location);
}

ObdSpinner::ObdSpinner(int size, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("obdSpinner"));
    setFixedSize(size, size);
    // One turn goes from 0 to 360 degrees in 900 ms, and a loop count of -1 repeats it until it is
    // stopped.
    turn_.setStartValue(0.0);
    turn_.setEndValue(360.0);
    turn_.setDuration(900);
    turn_.setLoopCount(-1);
    QObject::connect(&turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toDouble();
        update();
    });
}

void ObdSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // With reduced motion the animation never starts, so angle_ keeps its last value and the ring
    // is drawn still.
    if (!Motion::reduced()) turn_.start();
}

void ObdSpinner::hideEvent(QHideEvent* event) {
    // Stopping on hide keeps a hidden spinner from driving repaints.
    turn_.stop();
    QWidget::hideEvent(event);
}

void ObdSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is a ninth of the width but at least 2 px, and the box is inset by the pen. A 20 px
    // spinner gets a 2.22 px pen and a circle about 15.6 px across, so the stroke stays inside the
    // widget.
    const double pen = std::max(2.0, width() / 9.0);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(QColor(255, 255, 255, 50), pen));
    painter.drawEllipse(box);
    painter.setPen(QPen(AppTheme::darkTheme().colors.primary, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt arcs are in sixteenths of a degree, with positive angles counter-clockwise from three
    // o'clock. Starting at 90 − angle_ and sweeping −100° gives a 100° arc that starts at twelve
    // o'clock when angle_ is 0 and moves clockwise as angle_ grows.
    painter.drawArc(box, static_cast<int>((90 - angle_) * 16), -100 * 16);
}

}  // namespace korvanta
