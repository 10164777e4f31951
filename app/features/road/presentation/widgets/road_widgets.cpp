/*
 * Builds the small widgets that the road screens share, and each function returns a new widget
 * owned by the parent it is given. Texts go through tr, using keys made of a fixed prefix plus an
 * id. Labels are plain text with word wrap and a kit text style. Cards are QFrames styled by
 * kit::setLook, and their vertical layout is handed back through an out-parameter. Result cards
 * are put together from resultCardColumn, addResultTitle and hoursRow. Action buttons keep their
 * translation key as a property, so findActionButton can find them later by that key. A ChipStrip
 * needs its chips added before finish(), which installs the chip row and fixes the height.
 */
#include "features/road/presentation/widgets/road_widgets.h"

#include "platform/core/exception.h"
#include "platform/supabase/network_exception.h"

#include "core/theme/app_theme.h"
#include "shared/providers/user_location_provider.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/kit_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <utility>

namespace korvanta::road_ui {

// Forwards to the platform translator, so road code can call tr without qualification; the header
// gives args an empty default.
QString tr(const QString& key, const platform::i18n::TranslationArgs& args) {
    return platform::i18n::tr(key, args);
}

QString typeLabelKey(const QString& kind) {
    // The key is the prefix joined to the raw kind with no check, so a kind "x" gives
    // "road.type_x"; the static prefix is built once and then reused.
    static const QString prefix = QStringLiteral("road.type_");
    return prefix + kind;
}

QString highwayLabelKey(const QString& highwayId) {
    static const QString prefix = QStringLiteral("road.highway_");
    return prefix + highwayId;
}

QString typeLabel(const QString& kind) {
    return tr(typeLabelKey(kind));
}

QString highwayLabel(const QString& highwayId) {
    return tr(highwayLabelKey(highwayId));
}

// Rethrows the stored exception only to sort it by type. The catch clauses are tried in order and
// the first matching type wins. A null pointer skips the rethrow and falls through to the final
// generic text, and so does any exception that none of the typed clauses catch.
QString failureReason(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const platform::supabase::NetworkException&) {
        return QStringLiteral("нет связи с сервером");
    } catch (const PostgrestException&) {
        return QStringLiteral("сервер отклонил запрос");
    } catch (const FormatException&) {
        return QStringLiteral("сервер прислал непонятный ответ");
    } catch (const korvanta::Exception& e) {
        // A generic exception counts as a timeout when its text contains "timeout" in any letter
        // case, so "Request Timeout" matches.
        if (e.toString().contains(QLatin1String("timeout"), Qt::CaseInsensitive)) {
            return QStringLiteral("сервер не ответил вовремя");
        }
        return QStringLiteral("сервис недоступен");
    } catch (...) {
    }
    return QStringLiteral("сервис недоступен");
}

QLabel* textLabel(const QString& text, int size, int weight, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Plain-text format makes text that contains tags appear literally instead of as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    kit::setTextStyle(label, TextStyle{size, weight, color});
    return label;
}

QColor secondaryText() {
    return AppTheme::darkTheme().secondaryText;
}

QWidget* infoRow(RoadIcon icon, const QString& text, bool muted, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The same grey tints both the icon and the text of a muted row, so the whole line reads as
    // disabled.
    const QColor grey(0x80, 0x80, 0x80);
    auto* glyph = new QLabel(row);
    // The icon is rendered at 14x14 logical pixels, in the primary colour unless the row is muted.
    glyph->setPixmap(roadIcon(icon, muted ? grey : QColor::fromRgba(kPrimary)).pixmap(14, 14));
    layout->addWidget(glyph, 0, Qt::AlignTop);
    // Stretch 1 gives the text all the width left beside the icon, so long text wraps instead of
    // widening the row.
    layout->addWidget(textLabel(text, 12, 400, muted ? grey : secondaryText(), row), 1);
    return row;
}

QFrame* card(QVBoxLayout** content, QWidget* parent, const QColor& accent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("roadCard"));
    kit::setLook(frame, Look::RoadCard, accent);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);
    // content is optional; a caller that passes nullptr gets only the frame and can still reach
    // the layout through frame->layout().
    if (content != nullptr) {
        *content = layout;
    }
    return frame;
}

namespace {

// Shared by the outlined and filled variants. A filled button draws its icon white over the
// coloured fill, while an outlined one draws the icon in the colour itself; the Look chosen
// selects the matching style.
QPushButton* button(RoadIcon icon, const QString& label, QWidget* parent, QRgb color, bool filled) {
    auto* b = new QPushButton(label, parent);
    const QColor c = QColor::fromRgba(color);
    b->setIcon(roadIcon(icon, filled ? QColor(Qt::white) : c));
    b->setIconSize(QSize(16, 16));
    b->setCursor(Qt::PointingHandCursor);
    // StrongFocus makes the button reachable by both Tab and click.
    b->setFocusPolicy(Qt::StrongFocus);
    kit::setLook(b, filled ? Look::RoadFilledButton : Look::RoadOutlinedButton, c);
    return b;
}

}  // namespace

QPushButton* outlinedButton(RoadIcon icon, const QString& label, QWidget* parent, QRgb color) {
    return button(icon, label, parent, color, false);
}

QPushButton* filledButton(RoadIcon icon, const QString& label, QWidget* parent, QRgb color) {
    return button(icon, label, parent, color, true);
}

QPushButton* textButton(const QString& label, QWidget* parent) {
    auto* b = new QPushButton(label, parent);
    b->setCursor(Qt::PointingHandCursor);
    kit::setLook(b, Look::RoadTextButton);
    return b;
}

QLabel* iconTile(RoadIcon icon, const QColor& color, int side, QWidget* parent) {
    auto* tile = new QLabel(parent);
    tile->setFixedSize(side, side);
    // The tile is drawn at a fixed device pixel ratio of 2 whatever the screen, so a 44 px tile
    // has an 88x88 backing pixmap shown at 44x44.
    const qreal dpr = 2.0;
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The background uses the icon colour at alpha 40 of 255, and the corner radius is 28% of the
    // side, about 12.3 px for a 44 px tile.
    painter.setBrush(QColor(color.red(), color.green(), color.blue(), 40));
    painter.drawRoundedRect(QRectF(0, 0, side, side), side * 0.28, side * 0.28);
    // The icon is inset 22% on every side, so a 44 px tile gives an inset of 9.68 and an icon
    // square of about 24.6 px.
    const double inset = side * 0.22;
    paintRoadIcon(painter, icon, QRectF(inset, inset, side - 2 * inset, side - 2 * inset), color);
    painter.end();
    tile->setPixmap(pixmap);
    return tile;
}

QVBoxLayout* resultCardColumn(QWidget* card, RoadIcon icon, const QColor& color) {
    // Installs the layout directly on card, so card must not already have a layout; Qt refuses a
    // second one.
    auto* outer = new QHBoxLayout(card);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(12);
    // The 44 px tile is aligned to the top, so it stays level with the title when the column grows
    // taller.
    outer->addWidget(iconTile(icon, color, 44, card), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(5);
    outer->addLayout(column, 1);
    return column;
}

QLabel* addResultTitle(QVBoxLayout* column, const QString& name, std::optional<double> distanceMeters,
                       const QString& distanceName, QWidget* card) {
    auto* titleRow = new QHBoxLayout;
    auto* nameLabel = textLabel(name, 15, 700, Qt::white, card);
    titleRow->addWidget(nameLabel, 1);
    // The distance label exists only when a distance is known; word wrap is turned off so the
    // value stays on one line beside the name.
    if (distanceMeters) {
        auto* distance = textLabel(formatRoadDistance(*distanceMeters), 13, 600, QColor::fromRgba(kPrimary), card);
        distance->setObjectName(distanceName);
        distance->setWordWrap(false);
        titleRow->addWidget(distance, 0, Qt::AlignTop);
    }
    column->addLayout(titleRow);
    return nameLabel;
}

QWidget* hoursRow(const std::optional<QString>& hours, QWidget* parent) {
    // An empty string counts as no hours, the same as nullopt, and gives the greyed "unknown" row.
    if (hours && !hours->isEmpty()) {
        return infoRow(RoadIcon::schedule, *hours, false, parent);
    }
    return infoRow(RoadIcon::schedule, tr(QStringLiteral("road.hours_unknown")), true, parent);
}

ActionRow::ActionRow(QWidget* parent) : QWidget(parent), flow_(new FlowLayout(this, 6)) {}

void ActionRow::add(RoadIcon icon, const QString& labelKey, std::function<void()> action) {
    // Each button is parented to this row, so the row owns it.
    flow_->addWidget(actionButton(icon, labelKey, std::move(action), this));
}

QWidget* progressRow(QWidget* parent, int size) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    auto* ring = new kit::ProgressRing(size, QColor::fromRgba(kPrimary), row);
    ring->setObjectName(QStringLiteral("roadProgress"));
    layout->addStretch();
    layout->addWidget(ring);
    layout->addStretch();
    return row;
}

QPushButton* actionButton(RoadIcon icon, const QString& labelKey, std::function<void()> action, QWidget* parent) {
    // The label is translated once, when the button is made. The raw key is stored so the button
    // can be found later in any language.
    QPushButton* button = outlinedButton(icon, tr(labelKey), parent);
    button->setProperty("labelKey", labelKey);
    // The action is moved into the lambda. The button is the connection's context, so the
    // connection ends when the button is destroyed. An empty std::function is simply ignored.
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
        if (action) action();
    });
    return button;
}

QPushButton* findActionButton(const QWidget* card, const QString& labelKey) {
    // findChildren searches all descendants, and the first button whose stored key matches is
    // returned; if keys repeat, the order findChildren yields decides which one.
    for (QPushButton* button : card->findChildren<QPushButton*>()) {
        if (button->property("labelKey").toString() == labelKey) return button;
    }
    return nullptr;
}

QFrame* resultsErrorCard(const QString& name, std::exception_ptr error, std::function<void()> retry, QWidget* parent) {
    QVBoxLayout* content = nullptr;
    // card() fills content through the out-parameter, so content is non-null from here on.
    QFrame* errorCard = card(&content, parent);
    errorCard->setObjectName(name + QStringLiteral("Error"));
    // The message reads as the translated "common.error", a colon, then the reason, all in a fixed
    // red.
    content->addWidget(textLabel(tr(QStringLiteral("common.error")) + QStringLiteral(": ") + failureReason(std::move(error)),
                                 13, 400, QColor(0xEF, 0x53, 0x50), errorCard));
    QPushButton* again = outlinedButton(RoadIcon::refresh, tr(QStringLiteral("common.retry")), errorCard);
    again->setObjectName(name + QStringLiteral("Retry"));
    // retry is connected with errorCard as context, so it stops firing once the card is destroyed.
    QObject::connect(again, &QPushButton::clicked, errorCard, std::move(retry));
    content->addWidget(again, 0, Qt::AlignLeft);
    return errorCard;
}

QLabel* resultsCaption(const QString& key, qsizetype count, QWidget* parent) {
    // The "count" argument is filled in, so a count of 3 puts "3" into the key's text.
    return textLabel(tr(key, {{QStringLiteral("count"), QString::number(count)}}), 14, 700, Qt::white, parent);
}

// chips_ starts without a parent and passes to the scroll area only in finish(), through
// setWidget. row_ lays out chips_ from the start.
ChipStrip::ChipStrip(QWidget* parent) : QScrollArea(parent), chips_(new QWidget), row_(new QHBoxLayout(chips_)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    kit::setLook(this, Look::RoadChipStrip);
    // A transparent viewport lets the strip's own look show through behind the chips.
    viewport()->setAutoFillBackground(false);
    kit::setLook(chips_, Look::Transparent);
    row_->setContentsMargins(0, 0, 0, 4);
    row_->setSpacing(6);
}

void ChipStrip::addChip(QWidget* chip) {
    row_->addWidget(chip);
}

void ChipStrip::finish() {
    // The trailing stretch packs the chips to the left when they need less width than the strip
    // has.
    row_->addStretch();
    // setWidget comes after every chip is added, so the size hint covers them all. The strip's
    // height is that hint plus 6, so a 32 px row gives a 38 px strip.
    setWidget(chips_);
    setFixedHeight(chips_->sizeHint().height() + 6);
}

}  // namespace korvanta::road_ui
