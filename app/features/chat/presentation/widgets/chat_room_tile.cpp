/*
 * Paints one chat-list row from a ChatRoomTileData value that the list hands in whole. setData
 * swaps the value and repaints only when it differs, and paintEvent draws everything from it on
 * each paint: the icon square on the left, then a first line built from the right edge leftward,
 * with the title elided into whatever width is left. The second line holds the preview or
 * subtitle, plus an unread badge when there is one. The unread state (unreadCount of 1 or more)
 * picks the fonts, the colours from timeColor and secondLineColor, and whether the badge appears.
 */
#include "features/chat/presentation/widgets/chat_room_tile.h"

#include "core/theme/palette.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace korvanta {

namespace {

// Used for the time and state text while unread, for the pin icon, and for the badge fill.
const QColor kOrange(palette::primary);

// The int weight is cast straight to QFont::Weight, so callers pass values on Qt's 100–900 scale
// (400 normal, 600 demi-bold, 700 bold).
QFont makeFont(int pixelSize, int weight) {
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

}  // namespace

// The fixed height keeps every row at kHeight (68 px). The long-press delay of kLongPressMs only
// matters while data_.longPressEnabled lets TapTile act on it.
ChatRoomTile::ChatRoomTile(ChatRoomTileData data, QWidget* parent) : TapTile(parent), data_(std::move(data)) {
    setObjectName(QStringLiteral("chatRoomTile"));
    setFixedHeight(kHeight);
    setMinimumWidth(200);
    setLongPress(kLongPressMs);
}

void ChatRoomTile::setData(ChatRoomTileData data) {
    // The defaulted operator== compares every field, so an identical value skips the repaint.
    if (data == data_) {
        return;
    }
    data_ = std::move(data);
    update();
}

QColor ChatRoomTile::timeColor() const { return data_.hasUnread() ? kOrange : QColor(palette::mutedText); }

QColor ChatRoomTile::secondLineColor() const {
    return data_.hasUnread() ? QColor(palette::secondaryText) : QColor(palette::mutedText);
}

void ChatRoomTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Focused rows get a faint white wash (alpha 14 of 255) so keyboard focus shows without a
    // border.
    if (hasFocus()) {
        p.fillRect(rect(), QColor(255, 255, 255, 14));
    }
    const int left = 16;
    const int right = width() - 16;
    // Centres the 48 px icon square vertically: with the 68 px height, top = (68 − 48) / 2 = 10.
    const int top = (height() - 48) / 2;

    // Kind icon on its tinted square.
    QColor tint = data_.color;
    // The square takes the kind colour at 15% opacity, and the 24 px icon sits inset 12 px so it
    // is centred in the 48 px square.
    tint.setAlphaF(0.15);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(left, top, 48, 48), 14, 14);
    paintCommunityIcon(p, data_.icon, QRectF(left + 12, top + 12, 24, 24), data_.color);

    // Text starts after the 16 px margin, the 48 px square and a 12 px gap, at x = 76.
    const int textLeft = left + 48 + 12;
    // First line, from the right edge: state text, time, mark, pin; the title takes the rest.
    const QFont stateFont = makeFont(11, data_.hasUnread() ? 700 : 400);
    const QFont timeFont = makeFont(12, 400);
    const QFont markFont = makeFont(17, 400);
    const QFont titleFont = makeFont(15, 600);
    const int firstBaseline = top + 20;
    // x walks left from the right edge. Each item subtracts its own advance and then a 6 px gap,
    // so the items end up right-aligned in the order state, time, mark, pin.
    int x = right;
    p.setPen(timeColor());
    p.setFont(stateFont);
    // An empty state text has zero advance, but the 6 px gap before the mark is still taken.
    const int stateWidth = QFontMetrics(stateFont).horizontalAdvance(data_.unreadStateText);
    x -= stateWidth;
    p.drawText(QPoint(x, firstBaseline), data_.unreadStateText);
    // The time and its gap are skipped entirely when there is no time.
    if (!data_.time.isEmpty()) {
        x -= 6;
        p.setFont(timeFont);
        const int timeWidth = QFontMetrics(timeFont).horizontalAdvance(data_.time);
        x -= timeWidth;
        p.drawText(QPoint(x, firstBaseline), data_.time);
    }
    x -= 6;
    p.setFont(markFont);
    const int markWidth = QFontMetrics(markFont).horizontalAdvance(data_.mark);
    x -= markWidth;
    p.setPen(Qt::white);
    // The mark uses a larger 17 px font and sits 1 px lower than the other first-line text.
    p.drawText(QPoint(x, firstBaseline + 1), data_.mark);
    if (data_.pinned) {
        // The pin takes a 4 px gap plus 14 px. Its rect top at baseline − 13 puts the icon's
        // bottom about on the text baseline.
        x -= 4 + 14;
        paintCommunityIcon(p, CommunityIcon::pin, QRectF(x, firstBaseline - 13, 14, 14), kOrange);
    }
    x -= 6;
    p.setFont(titleFont);
    p.setPen(Qt::white);
    // The title is elided to the space between textLeft and x. std::max(0, …) keeps the width from
    // going negative when the right-side items fill the row, which then yields an empty or fully
    // elided title.
    const QString title = QFontMetrics(titleFont).elidedText(data_.title, Qt::ElideRight, std::max(0, x - textLeft));
    p.drawText(QPoint(textLeft, firstBaseline), title);

    // Second line: preview or subtitle, and the unread badge.
    const int secondBaseline = firstBaseline + 24;
    // Without a badge, the second line may run to the right margin.
    int lineRight = right;
    if (data_.hasUnread()) {
        const QFont badgeFont = makeFont(11, 700);
        const QString count = QString::number(data_.unreadCount);
        // The badge is the count's advance plus 14 px padding, and never narrower than 20 px. With
        // a 19 px height and 10 px radius, a one-digit count reads as a circle and longer counts
        // as a pill.
        const int badgeWidth = std::max(20, QFontMetrics(badgeFont).horizontalAdvance(count) + 14);
        const QRectF badge(right - badgeWidth, secondBaseline - 14, badgeWidth, 19);
        p.setPen(Qt::NoPen);
        p.setBrush(kOrange);
        p.drawRoundedRect(badge, 10, 10);
        p.setPen(Qt::white);
        p.setFont(badgeFont);
        p.drawText(badge, Qt::AlignCenter, count);
        // The preview stops 8 px left of the badge.
        lineRight = static_cast<int>(badge.left()) - 8;
    }
    const QFont lineFont = makeFont(13, data_.hasUnread() ? 500 : 400);
    p.setFont(lineFont);
    p.setPen(secondLineColor());
    const QString line =
        QFontMetrics(lineFont).elidedText(data_.secondLine().simplified(), Qt::ElideRight, std::max(0, lineRight - textLeft));
    p.drawText(QPoint(textLeft, secondBaseline), line);
}

}  // namespace korvanta
