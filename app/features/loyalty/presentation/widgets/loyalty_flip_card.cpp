/*
 * Paints a loyalty card with two faces and turns it between them. The front shows the programme
 * name, a chip, the alias and a hint; the back shows a white barcode panel and the discount and
 * cashback rows. A tap flips the card through a linear QVariantAnimation whose value, 0 to 1, is
 * the fraction of a half turn. At rest paintEvent paints the face directly; mid-turn it renders
 * the face into an image and draws it through a perspective transform. setPulse passes a badge's
 * pulse into the shadow, frame and sweep. A long press or Delete asks for confirmation, then
 * deletes through the repository and invalidates userLoyaltyCardsProvider.
 */
#include "features/loyalty/presentation/widgets/loyalty_flip_card.h"

#include "core/theme/app_theme.h"
#include "core/theme/motion.h"
#include "core/theme/palette.h"
#include "features/loyalty/data/loyalty_repository.h"
#include "features/loyalty/presentation/providers/loyalty_providers.h"
#include "features/loyalty/presentation/widgets/loyalty_overlay.h"
#include "features/loyalty/presentation/widgets/loyalty_ui.h"
#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/throb_badge.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvanta {

namespace {


constexpr double kShadow = 8;   // room around the card for its shadow
constexpr double kRadius = 20;
constexpr double kPadding = 18;
constexpr double kRowHeight = 22;    // the back's two stat rows
constexpr double kPanelInset = 10;   // the barcode panel nearer the edges than the text

// The card body inside its widget box: 8 px in at the sides, 4 at the top and 12 at the bottom,
// where the shadow falls.
QRectF shellOf(const QRectF& face) {
    return face.adjusted(kShadow, kShadow / 2, -kShadow, -kShadow * 1.5);
}

// The Y rotation by angle around the box's centre, seen with a perspective of 0.001.
QTransform turnTransform(const QRectF& box, double angle, bool mirrored) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // x' = x cos / w, y' = y / w, w = 1 - 0.001 * x * sin (the point's depth after the turn).
    const QTransform turn(c, 0, -0.001 * s, 0, 1, 0, 0, 0, 1);
    // The near edge grows by 1 / (1 - 0.001 * half width * |sin|); the whole card is drawn that
    // much smaller so the near edge stays inside the card's own box.
    const double fit = std::max(0.1, 1.0 - 0.001 * box.width() / 2 * std::abs(s));
    QTransform t = QTransform::fromTranslate(-box.center().x(), -box.center().y());
    if (mirrored) t *= QTransform::fromScale(-1, 1);
    t *= turn;
    t *= QTransform::fromScale(fit, fit);
    t *= QTransform::fromTranslate(box.center().x(), box.center().y());
    return t;
}

// Always one decimal: 5 becomes "5.0%".
QString percentText(double value) {
    return QString::number(value, 'f', 1) + u'%';
}

}  // namespace

LoyaltyFlipCard::LoyaltyFlipCard(ProviderContainer& container, UserLoyaltyCard card, QWidget* parent)
    : TapTile(parent), container_(container), card_(std::move(card)) {
    setObjectName(QStringLiteral("LoyaltyFlipCard"));
    setFixedHeight(kCardHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(card_.programName);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setDuration(kFlipMs);
    animation_.setEasingCurve(QEasingCurve::Linear);
    // Each animation step stores the turn fraction and repaints; paintEvent reads it from value_.
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        value_ = v.toDouble();
        update();
    });
    setLongPress(kLongPressMs);
    connect(this, &TapTile::tapped, this, &LoyaltyFlipCard::flip);
    connect(this, &TapTile::longPressed, this, &LoyaltyFlipCard::confirmDelete);
}

LoyaltyFlipCard::~LoyaltyFlipCard() = default;

bool LoyaltyFlipCard::backShowsBars(int width) const {
    if (!card_.barcode || card_.barcode->isEmpty()) return false;
    // Without a width, the current width is used, or the size hint while the card has none. Absent
    // or empty content never shows bars.
    const int w = width > 0 ? width : (this->width() > 0 ? this->width() : sizeHint().width());
    return layoutLoyaltyBarcode(*card_.barcode, symbology(), barcodeBox(QRectF(0, 0, w, kCardHeight)), devicePixelRatioF())
        .fits();
}

// The panel runs from 10 px below the shell's top to 8 px above the two stat rows, which end
// kPadding above the shell's bottom. For a face H high, the shell spans 4 to H − 12, the rows
// start at H − 74, and the panel starts at 14 and is H − 96 high.
QRectF LoyaltyFlipCard::barcodePanel(const QRectF& face) {
    const QRectF shell = shellOf(face);
    const double rowsTop = shell.bottom() - kPadding - 2 * kRowHeight;
    const double top = shell.top() + kPanelInset;
    return QRectF(shell.left() + kPanelInset, top, shell.width() - 2 * kPanelInset, rowsTop - 8 - top);
}

// The barcode's box sits 4 px inside the panel at the sides and bottom and 6 px at the top.
QRectF LoyaltyFlipCard::barcodeBox(const QRectF& face) {
    return barcodePanel(face).adjusted(4, 6, -4, -4);
}

void LoyaltyFlipCard::setPulse(double scale, double sweep) {
    // An unchanged pulse causes no repaint.
    if (scale == pulseScale_ && sweep == pulseSweep_) return;
    pulseScale_ = scale;
    pulseSweep_ = sweep;
    update();
}

QString LoyaltyFlipCard::discountText() const {
    return percentText(card_.discountPercent);
}

QString LoyaltyFlipCard::cashbackText() const {
    // Shows the sum of the card's and the bank's cashback: 2 and 1.5 show "3.5%".
    return percentText(card_.cashbackPercent + card_.bankCashbackPercent);
}

void LoyaltyFlipCard::flip() {
    const bool towardsBack = !showingBack_;
    // The side changes at once, even in the middle of a turn, and flipped always reports the new
    // side.
    showingBack_ = towardsBack;
    if (Motion::reduced()) {
        animation_.stop();
        value_ = towardsBack ? 1.0 : 0.0;
        update();
    } else {
        // A turn in progress goes back the way it came, from where it stands.
        animation_.setDirection(towardsBack ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
        // A running animation only changes direction. A stopped one is wound to its start for that
        // direction before it starts.
        if (animation_.state() != QAbstractAnimation::Running) {
            animation_.setCurrentTime(towardsBack ? 0 : kFlipMs);
            animation_.start();
        }
    }
    emit flipped(showingBack_);
}

QImage LoyaltyFlipCard::renderFace(bool back, int width) const {
    // The transparent fill keeps the shadow margins see-through when the image is drawn turned.
    QImage image(width, kCardHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintFace(painter, QRectF(0, 0, width, kCardHeight), back);
    return image;
}

void LoyaltyFlipCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    const double angle = value_ * kPi;
    // Past a quarter turn (value above about 0.5), the back is shown.
    const bool back = angle > 1.5707;
    // Only exactly 0 or 1 counts as rest, which the animation's end values and flip's
    // reduced-motion path both set.
    if (value_ == 0.0 || value_ == 1.0) {
        // At rest: paint directly, so text and bars stay crisp.
        paintFace(painter, box, back);
        if (hasFocus()) {
            // The keyboard focus, visible as on every other control.
            painter.setPen(QPen(AppTheme::darkTheme().colors.primary, 2));
            painter.setBrush(Qt::NoBrush);
            // The focus ring sits 3 px outside the shell on each side, with the corner radius
            // grown to match.
            painter.drawRoundedRect(box.adjusted(kShadow - 3, kShadow / 2 - 3, -kShadow + 3, -kShadow * 1.5 + 3),
                                    kRadius + 3, kRadius + 3);
        }
        return;
    }
    // The face is rendered at logical size and drawn through the turn transform as one image.
    const QImage face = renderFace(back, width());
    painter.setTransform(turnTransform(box, angle, back));
    painter.drawImage(QPointF(0, 0), face);
}

void LoyaltyFlipCard::paintFace(QPainter& painter, const QRectF& box, bool back) const {
    const QRectF shell = shellOf(box);
    const QColor accent = QColor::fromRgba(card_.accentColor());
    // swell maps the pulse scale into 0 to 1: scale 1 gives 0, ThrobBadge::kMaxScale gives 1, and
    // values outside that range are clamped.
    const double swell = std::clamp((pulseScale_ - 1.0) / (ThrobBadge::kMaxScale - 1.0), 0.0, 1.0);

    // Shadow in the accent colour: a few soft rings below the card, deeper as the pulse swells.
    painter.setPen(Qt::NoPen);
    // Four translucent rings overlap, so the shadow is darkest near the card. Each reaches 1.5
    // times its spread sideways and downward and half of it upward. At swell 0 the spreads are 4,
    // 3, 2 and 1; at full swell they are 6, 4.5, 3 and 1.5.
    for (int i = 4; i >= 1; --i) {
        QColor shade = accent;
        shade.setAlphaF((0.08 + 0.05 * swell) * accent.alphaF());
        painter.setBrush(shade);
        const double spread = i * (1 + 0.5 * swell);
        painter.drawRoundedRect(shell.translated(0, 4).adjusted(-spread * 1.5, -spread * 0.5, spread * 1.5, spread * 1.5),
                                kRadius + spread, kRadius + spread);
    }
    QLinearGradient gradient(shell.topLeft(), shell.bottomRight());
    gradient.setColorAt(0, accent);
    QColor faded = accent;
    // The gradient fades from the accent to 70% of its opacity toward the bottom-right corner.
    faded.setAlphaF(accent.alphaF() * 0.7);
    gradient.setColorAt(1, faded);
    painter.setBrush(gradient);
    painter.drawRoundedRect(shell, kRadius, kRadius);

    const QRectF content = shell.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    if (back) {
        // paintBack is given the whole face box because it computes the panel and rows from it.
        // The front gets the padded content box.
        paintBack(painter, box);
    } else {
        paintFront(painter, content);
    }
    paintPulse(painter, box, back);
}

void LoyaltyFlipCard::paintPulse(QPainter& painter, const QRectF& box, bool back) const {
    const QRectF shell = shellOf(box);
    const double swell = std::clamp((pulseScale_ - 1.0) / (ThrobBadge::kMaxScale - 1.0), 0.0, 1.0);
    // save and restore keep the pulse's pen and brush from leaking into later painting.
    painter.save();
    if (swell > 0) {
        // The frame moves out into the shadow's margin, glowing in the primary colour.
        QColor glow = AppTheme::darkTheme().colors.primary;
        glow.setAlphaF(float(0.55 * swell));
        const double grow = 1 + 2 * swell;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(glow, 2));
        painter.drawRoundedRect(shell.adjusted(-grow, -grow, grow, grow), kRadius + grow, kRadius + grow);
    }
    // The sweep is drawn only while strictly between 0 and 1, that is, only while it is moving.
    if (pulseSweep_ > 0 && pulseSweep_ < 1) {
        // The sweep crosses the coloured face only; the white barcode panel is left alone.
        QPainterPath area;
        area.addRoundedRect(shell, kRadius, kRadius);
        // The same condition under which paintBack draws the white panel.
        if (back && card_.barcode && !card_.barcode->isEmpty()) {
            QPainterPath panel;
            panel.addRoundedRect(barcodePanel(box), 10, 10);
            area = area.subtracted(panel);
        }
        painter.fillPath(area, ThrobBadge::sweepBand(shell.left(), shell.width(), pulseSweep_));
    }
    painter.restore();
}

void LoyaltyFlipCard::paintFront(QPainter& painter, const QRectF& box) const {
    QFont title = font();
    title.setPixelSize(22);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    const QFontMetricsF titleMetrics(title);
    // The title is 48 px narrower than the content so it stays clear of the 40 px chip.
    const QRectF titleBox(box.left(), box.top(), box.width() - 48, titleMetrics.height());
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(card_.programName, Qt::ElideRight, titleBox.width()));

    // A contact chip in the corner, as on a plastic card.
    const QRectF chip(box.right() - 40, box.top() + 2, 40, 30);
    painter.setBrush(QColor(255, 214, 102, 220));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(chip, 6, 6);
    painter.setPen(QPen(QColor(150, 110, 30, 160), 1));
    painter.drawLine(QPointF(chip.left() + 13, chip.top()), QPointF(chip.left() + 13, chip.bottom()));
    painter.drawLine(QPointF(chip.right() - 13, chip.top()), QPointF(chip.right() - 13, chip.bottom()));
    painter.drawLine(QPointF(chip.left(), chip.center().y()), QPointF(chip.right(), chip.center().y()));

    // Without an alias, the space under the title stays empty.
    if (!card_.cardAlias.isEmpty()) {
        QFont alias = font();
        alias.setPixelSize(16);
        painter.setFont(alias);
        painter.setPen(QColor(255, 255, 255, 220));
        const QFontMetricsF metrics(alias);
        const QRectF aliasBox(box.left(), titleBox.bottom() + 8, box.width(), metrics.height());
        painter.drawText(aliasBox, Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(card_.cardAlias, Qt::ElideRight, aliasBox.width()));
    }
    QFont hint = font();
    hint.setPixelSize(12);
    painter.setFont(hint);
    painter.setPen(QColor(255, 255, 255, 180));
    painter.drawText(QRectF(box.left(), box.bottom() - 18, box.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                     loyaltyText(QStringLiteral("loyalty.tap_to_flip")));
}

void LoyaltyFlipCard::paintBack(QPainter& painter, const QRectF& face) const {
    const QRectF box = shellOf(face).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const bool hasBarcode = card_.barcode && !card_.barcode->isEmpty();
    // Without a barcode, the rows move up to the top of the content.
    const double rowsTop = hasBarcode ? box.bottom() - 2 * kRowHeight : box.top();
    if (hasBarcode) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(barcodePanel(face), 10, 10);
        // The result is not used: content that cannot be drawn as bars is painted as text by the
        // same call.
        paintLoyaltyBarcode(painter, barcodeBox(face), *card_.barcode, symbology());
    }
    const auto row = [&](int index, const QString& label, const QString& value) {
        const QRectF line(box.left(), rowsTop + index * kRowHeight, box.width(), kRowHeight);
        QFont labelFont = font();
        labelFont.setPixelSize(14);
        painter.setFont(labelFont);
        painter.setPen(QColor(255, 255, 255, 215));
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, label);
        QFont valueFont = labelFont;
        valueFont.setBold(true);
        painter.setFont(valueFont);
        painter.setPen(Qt::white);
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, value);
    };
    row(0, loyaltyText(QStringLiteral("loyalty.discount_percent")), discountText());
    row(1, loyaltyText(QStringLiteral("loyalty.cashback_percent")), cashbackText());
}

void LoyaltyFlipCard::keyPressEvent(QKeyEvent* event) {
    // Delete opens the same confirmation as a long press. Every other key goes to TapTile.
    if (event->key() == Qt::Key_Delete) {
        confirmDelete();
        return;
    }
    TapTile::keyPressEvent(event);
}

void LoyaltyFlipCard::confirmDelete() {
    // The wallet's dialog panel, as wide and as far from the window's sides as its other dialogs.
    auto* panel = makeLoyaltyPanel(loyaltyText(QStringLiteral("loyalty.delete_card_title")), LoyaltyOverlay::Placement::dialog);
    // The static_cast takes the panel's layout to be a QVBoxLayout; the body and buttons are
    // appended to it.
    auto* layout = static_cast<QVBoxLayout*>(panel->layout());
    auto* body = new QLabel(loyaltyText(QStringLiteral("loyalty.delete_card_body"), {{QStringLiteral("name"), card_.programName}}));
    body->setObjectName(QStringLiteral("loyaltyDeleteBody"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    kit::setTextStyle(body, TextStyle{14, 0, QColor(palette::secondaryText)}, TextGround::none);
    layout->addWidget(body);
    auto* cancel = new QPushButton(loyaltyText(QStringLiteral("common.cancel")));
    cancel->setObjectName(QStringLiteral("loyaltyDeleteCancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto* confirm = new QPushButton(loyaltyText(QStringLiteral("common.delete")));
    confirm->setObjectName(QStringLiteral("loyaltyDeleteConfirm"));
    confirm->setProperty("variant", QStringLiteral("text"));
    kit::setLook(confirm, Look::DangerText);
    ConfirmFace face = ConfirmFace::endingWith(panel, layout, cancel, confirm);
    face.maxWidth = 420;
    face.sideMargin = 16;
    // The question and the deletion run as a task in the card's scope_.
    scope_.launch(askDelete(card_.id, face));
}

// cardId is taken by value so it stays valid across both awaits.
Task<void> LoyaltyFlipCard::askDelete(QString cardId, ConfirmFace face) {
    const bool yes = co_await ConfirmDialog::ask(this, face);
    // A no deletes nothing and shows nothing.
    if (yes) {
        co_await runDelete(std::move(cardId));
    }
}

// A failure is only logged, with no notice to the user.
Task<void> LoyaltyFlipCard::runDelete(QString cardId) {
    try {
        const auto repository = container_.read(loyaltyRepositoryProvider);
        co_await repository->deleteCard(cardId);
    } catch (...) {
        // The card stays and the list is not reloaded.
        AppLogger::warning(QStringLiteral("Deleting a loyalty card failed"), std::current_exception());
        co_return;
    }
    // The notice first: reloading the list replaces this card.
    showLoyaltyNotice(this, loyaltyText(QStringLiteral("loyalty.card_deleted")));
    // The list watching this provider reloads and replaces this card.
    container_.invalidate(userLoyaltyCardsProvider);
}

}  // namespace korvanta
