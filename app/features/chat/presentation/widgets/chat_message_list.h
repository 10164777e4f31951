// The message list of a chat room: a list view over the room state's messages (oldest at the
// top, newest at the bottom) whose rows are painted by a delegate, so a room with thousands of
// messages keeps no widget per row. The view reports taps on an author's avatar and name and
// long presses (or right clicks) on a bubble.
#pragma once

#include "shared/models/chat_message.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>

#include <functional>
#include <memory>

namespace korvanta {

class ChatRoomScreenState;
class UserIdentityAvatar;

class ChatMessageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ChatMessageListModel(const ChatRoomScreenState& state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The message shown at a row.
    const ChatMessage& messageAt(int row) const;
    const ChatRoomScreenState& state() const { return state_; }

    // Follow the state's changes.
    void reset();
    void insertedNewest();

private:
    const ChatRoomScreenState& state_;
    int count_ = 0;
};

// Where the parts of one message row lie for a given width.
struct ChatMessageLayout {
    bool own = false;
    QRect avatar;      // empty for own messages
    QRect bubble;
    QRect authorLine;  // empty for own messages
    QRect quote;       // empty without a reply target
    QRect text;
    QRect time;
    int height = 0;
};

class ChatMessageDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ChatMessageDelegate(QObject* parent = nullptr);

    ChatMessageLayout layoutFor(const ChatMessageListModel& model, int row, int width) const;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Drops the remembered row heights and laid-out rows (after the texts changed).
    void clearCache() {
        heights_.clear();
        rows_.clear();
    }
    // The width rows are laid out for (the view's viewport width).
    void setWidth(int width) { width_ = std::max(1, width); }
    int width() const { return width_; }

signals:
    // An author's photo arrived (or failed): the rows showing it need a repaint.
    void avatarsChanged();

private:
    // One message's row as laid out for a width: what painting it again needs, so a repaint
    // neither shapes its text nor formats its time again.
    struct Row {
        int width = 0;
        QString quote;  // the reply target's line; empty without one
        ChatMessageLayout layout;
        QString text;
        QString time;
        std::shared_ptr<QTextLayout> textLayout;  // made at the first paint
    };
    const Row& rowFor(const ChatMessageListModel& model, int row, int width) const;
    // The author pictures, one per author (not per row), drawn into the rows.
    struct Avatar {
        std::shared_ptr<UserIdentityAvatar> widget;
        QPixmap picture;  // the widget as last drawn, for the device's pixel ratio
    };
    Avatar& avatarFor(const ChatMessage& message) const;
    const QPixmap& avatarPicture(const ChatMessage& message, qreal pixelRatio) const;

    int width_ = 400;
    mutable QHash<QString, Avatar> avatars_;
    mutable QHash<QString, Row> rows_;  // message id -> its row, for the rows painted lately
    mutable QHash<QString, std::pair<int, int>> heights_;  // message id -> (width, height)
};

class ChatMessageListView : public QListView {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;

    explicit ChatMessageListView(ChatMessageListModel* model, QWidget* parent = nullptr);

    ChatMessageListModel* messageModel() const { return model_; }
    ChatMessageDelegate* messageDelegate() const { return delegate_; }
    bool isAtBottom() const;
    void scrollToNewest();
    // A short list sits at the bottom, above the composer, like every chat.
    void keepContentAtBottom();

signals:
    void avatarTapped(const korvanta::ChatMessage& message);
    void authorTapped(const korvanta::ChatMessage& message);
    void bubbleLongPressed(const korvanta::ChatMessage& message);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Part { none, avatar, author, bubble };
    Part partAt(const QPoint& point, int* row) const;

    ChatMessageListModel* model_;
    ChatMessageDelegate* delegate_;
    QTimer longPress_;
    int pressedRow_ = -1;
    Part pressedPart_ = Part::none;
    bool longPressFired_ = false;
};

}  // namespace korvanta
