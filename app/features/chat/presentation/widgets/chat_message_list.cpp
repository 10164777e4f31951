/*
 * Shows a chat room's messages as painted rows rather than widgets. The model reverses the state's
 * newest-first list so that row 0 is the oldest message. It changes its row count only through
 * reset() and insertedNewest(). The delegate lays out and paints each message as a bubble. It
 * keeps three caches: laid-out rows keyed by message id and checked against width, own flag and
 * quote; row heights keyed by id and width; and one rendered author picture per author identity.
 * sizeHint() and paint() both reach the layout through rowFor(). The view gives the delegate its
 * viewport width on each resize, pads its top so a short list sits at the bottom, and turns
 * presses into avatar taps, author taps and bubble long presses.
 */
#include "features/chat/presentation/widgets/chat_message_list.h"

#include "core/theme/palette.h"
#include "core/utils/chat_localization.h"
#include "features/chat/presentation/state/chat_room_screen_state.h"
#include "shared/widgets/community_icons.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/user_identity_avatar.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>

#include <cmath>

namespace korvanta {

namespace {

const QColor kOrange(palette::primary);
const QColor kInputFill(0xFF2A2A2A);
const QColor kGold(0xFF, 0xD7, 0x00);
// Outer margin on the row's free side: another author's bubble starts at kSide + kAvatar + 8 = 48,
// and an own bubble ends kSide before the right edge.
constexpr int kSide = 12;
constexpr int kAvatar = 28;
constexpr int kPadH = 12;
constexpr int kPadV = 8;
constexpr int kRowGap = 6;

// The weight is cast straight to QFont::Weight, so 400 is normal and 600 is semi-bold on Qt's 100
// to 900 scale.
QFont makeFont(int pixelSize, int weight = 400) {
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

// Function-local statics: each font is built once, on first use, and every row shares it.
const QFont& textFont() {
    static const QFont f = makeFont(15);
    return f;
}
const QFont& authorFont() {
    static const QFont f = makeFont(13, 600);
    return f;
}
const QFont& smallFont() {
    static const QFont f = makeFont(11);
    return f;
}
const QFont& quoteFont() {
    static const QFont f = makeFont(12);
    return f;
}

// The message's text as its bubble shows it: its own line breaks kept (a text layout breaks a
// line only at a line separator).
QString shownText(const ChatMessage& message) {
    QString text = ChatLocalization::preview(message.content);
    // "\r\n" is turned into "\n" before lone '\r' is, so that a CRLF line end gives one break
    // instead of two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// Wraps at word boundaries, and inside a word only when it is longer than a line.
QTextOption wrapOption() {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// The size the text takes when wrapped to `width`.
QSize wrappedSize(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    layout.setTextOption(wrapOption());
    layout.beginLayout();
    qreal height = 0;
    qreal widest = 0;
    // Each line gets the full width and is stacked under the previous one. The widest natural line
    // width, not the wrap width, becomes the size's width, so a short message gets a narrow
    // bubble.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    // Both sizes are rounded up, so a rect of this size never cuts off a fractional pixel of the
    // last glyph or line.
    return {static_cast<int>(std::ceil(widest)), static_cast<int>(std::ceil(height))};
}

// The text wrapped to `width`, shaped once and kept for every later paint.
std::shared_ptr<QTextLayout> wrappedLayout(const QString& text, const QFont& font, int width) {
    // Uses the same wrap option and line stacking as wrappedSize(), so the painted lines follow
    // the measured breaks. Caching keeps the shaped glyphs for later draws.
    auto layout = std::make_shared<QTextLayout>(text, font);
    layout->setTextOption(wrapOption());
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal height = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout->endLayout();
    return layout;
}

QString quoteText(const ChatMessage& target) {
    // simplified() folds the target's line breaks and runs of spaces into single spaces, so the
    // quote fits one elided line.
    return QStringLiteral("↪ ") + ChatRoomScreenState::shownName(target) + QStringLiteral(": ") +
           ChatLocalization::preview(target.content).simplified();
}

// More authors than this in one room's view: the pictures are made again as needed.
constexpr qsizetype kAvatarCacheLimit = 128;
// More laid-out rows than this: they are laid out again as they are painted.
constexpr qsizetype kRowCacheLimit = 256;

}  // namespace

// ------------------------------------------------------------------------------- model ---

ChatMessageListModel::ChatMessageListModel(const ChatRoomScreenState& state, QObject* parent)
    : QAbstractListModel(parent), state_(state), count_(static_cast<int>(state.messages.size())) {}

// Uses count_ rather than the state's list size, so the view sees new messages only once reset()
// or insertedNewest() announces them.
int ChatMessageListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

const ChatMessage& ChatMessageListModel::messageAt(int row) const {
    // Reverses the state's newest-first order. With count_ 3, row 0 reads index 2 (the oldest) and
    // row 2 reads index 0 (the newest).
    return state_.messages.at(count_ - 1 - row);
}

QVariant ChatMessageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count_) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const ChatMessage& message = messageAt(index.row());
        // Used for display and accessibility; it joins the shown name with the raw content, not
        // the bubble's preview text.
        return ChatRoomScreenState::shownName(message) + QStringLiteral(": ") + message.content;
    }
    return {};
}

void ChatMessageListModel::reset() {
    beginResetModel();
    count_ = static_cast<int>(state_.messages.size());
    endResetModel();
}

void ChatMessageListModel::insertedNewest() {
    // The newest message sits at the front of the state's list, which maps to the last row, so the
    // one announced row is appended at index count_.
    beginInsertRows({}, count_, count_);
    count_ = static_cast<int>(state_.messages.size());
    endInsertRows();
}

// ---------------------------------------------------------------------------- delegate ---

ChatMessageDelegate::ChatMessageDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

ChatMessageDelegate::Avatar& ChatMessageDelegate::avatarFor(const ChatMessage& message) const {
    const bool business = message.userRole.value_or(QString()) == QLatin1String("business");
    const QString name = ChatRoomScreenState::shownName(message);
    const QString badge = message.userFuelHeroBadge.value_or(QStringLiteral("novice"));
    // The key joins every input that changes the picture: id, name, badge, photo URL, and the
    // business and verified flags. A change to any of them makes a new entry instead of reusing a
    // stale picture.
    const QString key = message.userId + u'\n' + name + u'\n' + badge + u'\n' + message.userAvatarUrl.value_or(QString()) +
                        (business ? u'b' : u'-') + (message.userIsVerified ? u'v' : u'-');
    auto found = avatars_.find(key);
    if (found == avatars_.end()) {
        // At the limit the whole cache is dropped rather than one entry, and each author's picture
        // is rebuilt at its next paint.
        if (avatars_.size() >= kAvatarCacheLimit) {
            avatars_.clear();
        }
        auto avatar = std::make_shared<UserIdentityAvatar>(message.userAvatarUrl, name, badge, business,
                                                           message.userIsVerified, kAvatar);
        // Sized to its hint before any render, so the picture covers the avatar's full drawn area.
        avatar->resize(avatar->sizeHint());
        // Shown without a window of its own, so that it fetches the author's photo; the rows
        // are repainted when the photo arrives.
        avatar->setAttribute(Qt::WA_DontShowOnScreen);
        avatar->setAttribute(Qt::WA_QuitOnClose, false);  // never keeps the application running
        avatar->show();
        // The picture is drawn again with the photo (or without it), then the rows repaint.
        connect(avatar.get(), &UserIdentityAvatar::photoStateChanged, this, [this, key] {
            if (auto changed = avatars_.find(key); changed != avatars_.end()) {
                changed->picture = QPixmap();
            }
        });
        connect(avatar.get(), &UserIdentityAvatar::photoStateChanged, this, &ChatMessageDelegate::avatarsChanged);
        found = avatars_.insert(key, Avatar{std::move(avatar), QPixmap()});
    }
    return *found;
}

const QPixmap& ChatMessageDelegate::avatarPicture(const ChatMessage& message, qreal pixelRatio) const {
    Avatar& avatar = avatarFor(message);
    // Drawn again when the picture is null (new, or cleared by a photo change) or when the paint
    // device's pixel ratio differs. For example, moving to a screen with ratio 2 renders a pixmap
    // twice the widget's size.
    if (avatar.picture.isNull() || avatar.picture.devicePixelRatio() != pixelRatio) {
        QPixmap picture(avatar.widget->size() * pixelRatio);
        picture.setDevicePixelRatio(pixelRatio);
        picture.fill(Qt::transparent);
        // Only DrawChildren is passed, without the window background flag, so the transparent fill
        // shows around the avatar's shape.
        avatar.widget->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        avatar.picture = std::move(picture);
    }
    return avatar.picture;
}

ChatMessageLayout ChatMessageDelegate::layoutFor(const ChatMessageListModel& model, int row, int width) const {
    return rowFor(model, row, width).layout;
}

const ChatMessageDelegate::Row& ChatMessageDelegate::rowFor(const ChatMessageListModel& model, int row, int width) const {
    const ChatRoomScreenState& state = model.state();
    const ChatMessage& message = model.messageAt(row);
    const bool own = state.isOwn(message);
    const ChatMessage* target = state.replyTarget(message);
    const QString quote = target ? quoteText(*target) : QString();
    auto cached = rows_.find(message.id);
    // A cached row is reused only for the same width, ownership and quote. The quote changes when
    // the reply target loads or goes, and ownership changes with the signed-in user. A new text
    // under the same id goes unnoticed until clearCache().
    if (cached != rows_.end() && cached->width == width && cached->layout.own == own && cached->quote == quote) {
        return *cached;
    }
    // The cache is cleared only when a new id would be added. Re-laying an existing id replaces
    // its entry and does not grow the hash.
    if (cached == rows_.end() && rows_.size() >= kRowCacheLimit) {
        rows_.clear();
    }
    Row entry;
    entry.width = width;
    entry.quote = quote;
    entry.text = shownText(message);
    entry.time = ChatRoomScreenState::formatTime(message);
    ChatMessageLayout& layout = entry.layout;
    layout.own = own;
    // The bubble may take 75% of the row, but never less than 120. At width 400 that gives a
    // maximum bubble of 300 and a text width of 276. At width 100 it gives 120 and 96.
    const int maxBubble = std::max(120, static_cast<int>(width * 0.75));
    const int textWidth = maxBubble - 2 * kPadH;

    const QSize textBounds = wrappedSize(entry.text, textFont(), textWidth);
    const QFontMetrics small(smallFont());
    const int timeWidth = small.horizontalAdvance(entry.time);
    int contentWidth = std::max(textBounds.width(), timeWidth);
    int y = kPadV;
    int authorHeight = 0;
    if (!layout.own) {
        const QFontMetrics author(authorFont());
        authorHeight = author.height();
        const bool business = message.userRole.value_or(QString()) == QLatin1String("business");
        // The extra 18 leaves room for the business badge that paint() draws 4 px after the name.
        contentWidth = std::max(contentWidth, std::min(textWidth, author.horizontalAdvance(ChatRoomScreenState::shownName(message)) +
                                                                       (business ? 18 : 0)));
    }
    if (target) {
        // The extra 12 matches the 6 px inset on each side that paint() gives the quote text.
        contentWidth = std::max(contentWidth, std::min(textWidth, QFontMetrics(quoteFont()).horizontalAdvance(quote) + 12));
    }
    contentWidth = std::min(contentWidth, textWidth);
    const int bubbleWidth = contentWidth + 2 * kPadH;
    // Own bubbles are right-aligned. At width 400 with a 200-wide bubble, the left edge is 400 -
    // 12 - 200 = 188.
    const int bubbleLeft = layout.own ? width - kSide - bubbleWidth : kSide + kAvatar + 8;

    // Parts stack from y = kPadV: author line + 2, quote + 4, text + 2, time, then kPadV closes
    // the bubble and kRowGap separates rows.
    if (!layout.own) {
        layout.authorLine = QRect(bubbleLeft + kPadH, y, contentWidth, authorHeight);
        y += authorHeight + 2;
    }
    if (target) {
        const int quoteHeight = QFontMetrics(quoteFont()).height() + 8;
        layout.quote = QRect(bubbleLeft + kPadH, y, contentWidth, quoteHeight);
        y += quoteHeight + 4;
    }
    layout.text = QRect(bubbleLeft + kPadH, y, contentWidth, textBounds.height());
    y += textBounds.height() + 2;
    layout.time = QRect(bubbleLeft + kPadH, y, contentWidth, small.height());
    y += small.height() + kPadV;
    layout.bubble = QRect(bubbleLeft, 0, bubbleWidth, y);
    if (!layout.own) {
        // The avatar's bottom edge lines up with the bubble's bottom edge.
        layout.avatar = QRect(kSide, y - kAvatar, kAvatar, kAvatar);
    }
    layout.height = y + kRowGap;
    return *rows_.insert(message.id, std::move(entry));
}

QSize ChatMessageDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const ChatMessageListModel*>(index.model());
    if (!model) {
        return QStyledItemDelegate::sizeHint(option, index);
    }
    // The delegate's own width is used instead of option.rect, and heights are stored per width,
    // so a resize measures each row again.
    const int width = width_;
    const QString& id = model->messageAt(index.row()).id;
    const auto cached = heights_.constFind(id);
    if (cached != heights_.constEnd() && cached->first == width) {
        return {width, cached->second};
    }
    const int height = layoutFor(*model, index.row(), width).height;
    heights_.insert(id, {width, height});
    return {width, height};
}

void ChatMessageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const ChatMessageListModel*>(index.model());
    if (!model) {
        return;
    }
    const ChatMessage& message = model->messageAt(index.row());
    // A copy of the row's handles: painting the avatar may make room in the caches.
    Row row = rowFor(*model, index.row(), width_);
    // The shaped layout is built lazily at the text rect's width. It is written back only if the
    // row is still cached, because the lookup after rowFor() may find the cache emptied.
    if (!row.textLayout) {
        row.textLayout = wrappedLayout(row.text, textFont(), row.layout.text.width());
        if (auto cached = rows_.find(message.id); cached != rows_.end()) {
            cached->textLayout = row.textLayout;
        }
    }
    const ChatMessageLayout& layout = row.layout;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Translating to the row's top-left lets every layout rect stay row-relative.
    painter->translate(option.rect.topLeft());

    // Bubble: the bottom corner on the author's side is less rounded.
    const QRectF bubble = layout.bubble;
    QPainterPath path;
    const qreal r = 16;
    const qreal small = 4;
    const qreal bl = layout.own ? r : small;
    const qreal br = layout.own ? small : r;
    path.moveTo(bubble.left() + r, bubble.top());
    path.lineTo(bubble.right() - r, bubble.top());
    // Each corner is a quadratic curve with its control point at the bubble's corner. The top
    // corners use r, and the bottom corners use bl and br.
    path.quadTo(bubble.topRight(), QPointF(bubble.right(), bubble.top() + r));
    path.lineTo(bubble.right(), bubble.bottom() - br);
    path.quadTo(bubble.bottomRight(), QPointF(bubble.right() - br, bubble.bottom()));
    path.lineTo(bubble.left() + bl, bubble.bottom());
    path.quadTo(bubble.bottomLeft(), QPointF(bubble.left(), bubble.bottom() - bl));
    path.lineTo(bubble.left(), bubble.top() + r);
    path.quadTo(bubble.topLeft(), QPointF(bubble.left() + r, bubble.top()));
    painter->setPen(Qt::NoPen);
    painter->setBrush(layout.own ? kOrange : kInputFill);
    painter->drawPath(path);

    if (!layout.own) {
        // The author's picture (initial, badge ring and marks), shared by the author's rows.
        const qreal pixelRatio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // Shifted up and left by the glow margin, so that the picture's margin falls around
        // layout.avatar.
        painter->drawPixmap(layout.avatar.topLeft() - QPoint(UserIdentityAvatar::kGlowMargin, UserIdentityAvatar::kGlowMargin),
                            avatarPicture(message, pixelRatio));
        const QString name = ChatRoomScreenState::shownName(message);
        // Author line.
        painter->setFont(authorFont());
        painter->setPen(kOrange);
        const bool business = message.userRole.value_or(QString()) == QLatin1String("business");
        // The name is elided to leave the badge's 18 px free, and the badge is then placed just
        // after the elided text.
        const int nameWidth = layout.authorLine.width() - (business ? 18 : 0);
        const QString elided = QFontMetrics(authorFont()).elidedText(name, Qt::ElideRight, nameWidth);
        painter->drawText(layout.authorLine, Qt::AlignLeft | Qt::AlignVCenter, elided);
        if (business) {
            const int x = layout.authorLine.left() + QFontMetrics(authorFont()).horizontalAdvance(elided) + 4;
            paintCommunityIcon(*painter, CommunityIcon::badge,
                               QRectF(x, layout.authorLine.center().y() - 6, 12, 12), kGold);
        }
    }
    // Draws only when the layout reserved a quote rect and the row has quote text.
    if (!layout.quote.isEmpty() && !row.quote.isEmpty()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0, 0, 0, 50));
        painter->drawRoundedRect(layout.quote, 6, 6);
        painter->setPen(QColor(255, 255, 255, 200));
        painter->setFont(quoteFont());
        const QRect inner = layout.quote.adjusted(6, 0, -6, 0);
        painter->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(quoteFont()).elidedText(row.quote, Qt::ElideRight, inner.width()));
    }
    painter->setPen(layout.own ? QColor(Qt::white) : QColor(0xFFEEEEEE));
    painter->setFont(textFont());
    row.textLayout->draw(painter, layout.text.topLeft());
    painter->setFont(smallFont());
    painter->setPen(layout.own ? QColor(255, 255, 255, 190) : QColor(palette::neutral));
    // The time is right-aligned in a rect as wide as the content.
    painter->drawText(layout.time, Qt::AlignRight | Qt::AlignVCenter, row.time);
    painter->restore();
}

// -------------------------------------------------------------------------------- view ---

ChatMessageListView::ChatMessageListView(ChatMessageListModel* model, QWidget* parent)
    : QListView(parent), model_(model), delegate_(new ChatMessageDelegate(this)) {
    setObjectName(QStringLiteral("chatMessageList"));
    setModel(model_);
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // With Adjust the view lays its items out again on resize; resizeEvent() below also forces a
    // layout when only the width changed.
    setResizeMode(QListView::Adjust);
    // One pass: a batched layout starts at the oldest row and reaches the newest, which the
    // view shows, last, so live messages arriving faster than the batches left the rows
    // unlaid and unpainted. Row heights are remembered, so a pass costs little.
    setLayoutMode(QListView::SinglePass);
    setMouseTracking(false);
    kit::setLook(this, Look::TransparentList);
    // A photo arriving repaints the whole viewport, since any visible row may show that author.
    connect(delegate_, &ChatMessageDelegate::avatarsChanged, viewport(), qOverload<>(&QWidget::update));
    // After a reset or an insertion, the top padding is measured again so a short list stays at
    // the bottom.
    connect(model_, &QAbstractItemModel::modelReset, this, &ChatMessageListView::keepContentAtBottom);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &ChatMessageListView::keepContentAtBottom);
    viewport()->setAutoFillBackground(false);
    longPress_.setSingleShot(true);
    longPress_.setInterval(kLongPressMs);
    connect(&longPress_, &QTimer::timeout, this, [this] {
        // Fires only while the press is still on a part and its row still exists. Setting
        // longPressFired_ keeps the release from also counting as a tap.
        if (pressedPart_ != Part::none && pressedRow_ >= 0 && pressedRow_ < model_->rowCount()) {
            longPressFired_ = true;
            emit bubbleLongPressed(model_->messageAt(pressedRow_));
        }
    });
}

bool ChatMessageListView::isAtBottom() const {
    // A 4 px tolerance counts a list scrolled nearly to the end as being at the bottom.
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum() - 4;
}

void ChatMessageListView::scrollToNewest() { scrollToBottom(); }

void ChatMessageListView::keepContentAtBottom() {
    // Adds the current top margin back to get the full height before padding. Rows are then summed
    // from the newest upward until they fill it. Example: available 600 and rows of 100 and 150
    // give a top margin of 600 - 250 - 8 = 342; content of 600 or more gives 0.
    const int available = viewport()->height() + viewportMargins().top();
    QStyleOptionViewItem option;
    int content = 0;
    for (int row = model_->rowCount() - 1; row >= 0 && content < available; --row) {
        // A default option is enough here, since the delegate measures at its own width.
        content += delegate_->sizeHint(option, model_->index(row)).height();
    }
    const int top = std::max(0, available - content - 8);
    // Margins are set only on a change, since setting them lays the view out again.
    if (top != viewportMargins().top()) {
        setViewportMargins(0, top, 0, 0);
    }
}

// Hit-tests in row-local coordinates in this order: avatar, author line, bubble. *row is written
// only when the point lies on a row.
ChatMessageListView::Part ChatMessageListView::partAt(const QPoint& point, int* row) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) {
        return Part::none;
    }
    const QRect rect = visualRect(index);
    const ChatMessageLayout layout = delegate_->layoutFor(*model_, index.row(), delegate_->width());
    const QPoint local = point - rect.topLeft();
    *row = index.row();
    if (layout.avatar.contains(local)) return Part::avatar;
    if (layout.authorLine.contains(local)) return Part::author;
    if (layout.bubble.contains(local)) return Part::bubble;
    return Part::none;
}

void ChatMessageListView::mousePressEvent(QMouseEvent* event) {
    // Each press starts from a clean state. Only the left button arms the long-press timer,
    // because a right click arrives through contextMenuEvent().
    pressedRow_ = -1;
    pressedPart_ = Part::none;
    longPressFired_ = false;
    if (event->button() == Qt::LeftButton) {
        pressedPart_ = partAt(event->position().toPoint(), &pressedRow_);
        if (pressedPart_ != Part::none) {
            longPress_.start();
        }
    }
    QListView::mousePressEvent(event);
}

void ChatMessageListView::mouseMoveEvent(QMouseEvent* event) {
    QListView::mouseMoveEvent(event);
}

void ChatMessageListView::mouseReleaseEvent(QMouseEvent* event) {
    longPress_.stop();
    int row = -1;
    const Part part = event->button() == Qt::LeftButton ? partAt(event->position().toPoint(), &row) : Part::none;
    // A tap counts only when no long press fired and the release lands on the same part of the
    // same row as the press. Bubble taps emit nothing.
    if (!longPressFired_ && part == pressedPart_ && row == pressedRow_ && row >= 0) {
        if (part == Part::avatar) {
            emit avatarTapped(model_->messageAt(row));
        } else if (part == Part::author) {
            emit authorTapped(model_->messageAt(row));
        }
    }
    pressedPart_ = Part::none;
    pressedRow_ = -1;
    QListView::mouseReleaseEvent(event);
}

void ChatMessageListView::contextMenuEvent(QContextMenuEvent* event) {
    int row = -1;
    // A right click or the context-menu key on any part raises the same signal as a long press.
    // The event is accepted either way, so it does not reach the parent.
    if (partAt(event->pos(), &row) != Part::none && row >= 0) {
        longPress_.stop();
        emit bubbleLongPressed(model_->messageAt(row));
    }
    event->accept();
}

void ChatMessageListView::resizeEvent(QResizeEvent* event) {
    // Read before the resize, because resizing changes the scroll range. The new width is given to
    // the delegate before the base class handles the event, so its layout uses the new width.
    const bool atBottom = isAtBottom();
    const int oldWidth = delegate_->width();
    delegate_->setWidth(viewport()->width());
    QListView::resizeEvent(event);
    // The list lays its rows out again by itself only when its height changes; rows wrap to the
    // width, so a narrower or wider list needs their heights anew.
    if (delegate_->width() != oldWidth) {
        doItemsLayout();
    }
    keepContentAtBottom();
    if (atBottom) {
        scrollToBottom();
    }
}

}  // namespace korvanta
