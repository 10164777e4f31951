#include "features/obd/presentation/widgets/obd_ui.h"

#include "core/public_config.h"
#include "core/theme/app_theme.h"
#include "core/theme/motion.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "shared/widgets/feature_scaffold.h"
#include "shared/widgets/glyph_icons.h"
#include "shared/widgets/kit_controls.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace korvanta {

namespace {

class ObdIconEngine : public VectorIconEngine {
public:
    ObdIconEngine(ObdIcon icon, QColor color) : icon_(icon), color_(color) {}
    QIconEngine* clone() const override { return new ObdIconEngine(icon_, color_); }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        beginOutlineGlyph(painter, rect, mode, color_);
        QColor color = painter->pen().color();
        switch (icon_) {
        case ObdIcon::search:
            painter->drawEllipse(QPointF(10, 10), 6, 6);
            painter->drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
            break;
        case ObdIcon::bluetoothSearch: {
            QPainterPath rune;
            rune.moveTo(4, 8);
            rune.lineTo(12, 16);
            rune.lineTo(8, 20);
            rune.lineTo(8, 4);
            rune.lineTo(12, 8);
            rune.lineTo(4, 16);
            painter->drawPath(rune);
            painter->drawEllipse(QPointF(17, 11), 3.2, 3.2);
            painter->drawLine(QPointF(19.4, 13.4), QPointF(22, 16));
            break;
        }
        case ObdIcon::car: {
            QPainterPath body;
            body.moveTo(3, 16);
            body.lineTo(3, 12);
            body.lineTo(6, 6.5);
            body.lineTo(18, 6.5);
            body.lineTo(21, 12);
            body.lineTo(21, 16);
            body.closeSubpath();
            painter->drawPath(body);
            painter->drawLine(QPointF(4, 12), QPointF(20, 12));
            painter->setBrush(color);
            painter->drawEllipse(QPointF(7, 17.5), 1.8, 1.8);
            painter->drawEllipse(QPointF(17, 17.5), 1.8, 1.8);
            break;
        }
        case ObdIcon::map: {
            QPainterPath pin;
            pin.moveTo(12, 21);
            pin.cubicTo(6, 14, 5, 11, 5, 9);
            pin.arcTo(QRectF(5, 2, 14, 14), 180, -180);
            pin.cubicTo(19, 11, 18, 14, 12, 21);
            painter->drawPath(pin);
            painter->drawEllipse(QPointF(12, 9), 2.5, 2.5);
            break;
        }
        case ObdIcon::plus:
            painter->drawLine(QPointF(12, 5), QPointF(12, 19));
            painter->drawLine(QPointF(5, 12), QPointF(19, 12));
            break;
        case ObdIcon::cart: {
            QPainterPath cart;
            cart.moveTo(2, 4);
            cart.lineTo(5, 4);
            cart.lineTo(8, 15);
            cart.lineTo(18, 15);
            cart.lineTo(21, 7);
            cart.lineTo(6, 7);
            painter->drawPath(cart);
            painter->setBrush(color);
            painter->drawEllipse(QPointF(9, 19), 1.5, 1.5);
            painter->drawEllipse(QPointF(17, 19), 1.5, 1.5);
            break;
        }
        case ObdIcon::link:
            painter->drawRoundedRect(QRectF(2.5, 8.5, 10, 7), 3.5, 3.5);
            painter->drawRoundedRect(QRectF(11.5, 8.5, 10, 7), 3.5, 3.5);
            break;
        }
        painter->restore();
    }

private:
    ObdIcon icon_;
    QColor color_;
};

}  // namespace

QString obdText(const QString& key, const platform::i18n::TranslationArgs& args) {
    return platform::i18n::tr(key, args);
}

QIcon obdIcon(ObdIcon icon, const QColor& color) {
    return QIcon(new ObdIconEngine(icon, color));
}

void styleObdButton(QPushButton* button, bool filled) {
    kit::styleAccentButton(button, filled, true);
}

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
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; %3 background: transparent;")
                             .arg(cssColor(color))
                             .arg(pixelSize)
                             .arg(bold ? QStringLiteral("font-weight: bold;") : QString()));
    return label;
}

QString obdValueText(std::optional<int> value) {
    return value ? QString::number(*value) : QStringLiteral("—");
}

QString obdFuelRateText(std::optional<double> value) {
    if (!value) return QStringLiteral("—");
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
    if (withCodes && !data.dtcs.isEmpty()) lines.append(QStringLiteral("DTC: ") + data.dtcs.join(QStringLiteral(", ")));
    return lines;
}

QString partsSearchUrl(const QString& code) {
    const QString host = publicConfigValue(QStringLiteral("PARTS_SEARCH_HOST"), QStringLiteral("parts.korvanta.app"));
    return QStringLiteral("https://") + host + QStringLiteral("/Price/?pcode=") +
           QString::fromLatin1(QUrl::toPercentEncoding(code));
}

void obdGo(QWidget* from, const QString& location) {
    if (platform::router::Router* router = platform::router::Navigator::routerOf(from)) router->go(location);
}

void obdPush(QWidget* from, const QString& location) {
    if (platform::router::Router* router = platform::router::Navigator::routerOf(from)) router->push(location);
}

ObdSpinner::ObdSpinner(int size, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("obdSpinner"));
    setFixedSize(size, size);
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
    if (!Motion::reduced()) turn_.start();
}

void ObdSpinner::hideEvent(QHideEvent* event) {
    turn_.stop();
    QWidget::hideEvent(event);
}

void ObdSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double pen = std::max(2.0, width() / 9.0);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(QColor(255, 255, 255, 50), pen));
    painter.drawEllipse(box);
    painter.setPen(QPen(AppTheme::darkTheme().colors.primary, pen, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(box, static_cast<int>((90 - angle_) * 16), -100 * 16);
}

}  // namespace korvanta
