// ChatRoomTile: one row of the chat list, painted: the room's kind icon on a tinted square, the
// title with a pin and the kind mark, the last message's time and read state, and the preview
// (or the room's description) with the unread badge. It holds no state and reads no data: the
// list gives it ready values and handles its taps. A long press (or a right click) asks for the
// context menu when the list allows one.
#pragma once

#include "core/utils/flag_emoji.h"
#include "shared/widgets/community_icons.h"
#include "shared/widgets/tap_tile.h"

#include <QColor>
#include <QString>

#include <optional>

namespace korvanta {

struct ChatRoomTileData {
    CommunityIcon icon = CommunityIcon::chatBubble;
    QColor color;
    QString mark;
    QString title;
    QString subtitle;
    QString preview;
    QString time;
    qint64 unreadCount = 0;
    QString unreadStateText;
    bool pinned = false;
    bool longPressEnabled = true;

    // The second line: the preview, or the subtitle when the preview is empty.
    QString secondLine() const { return preview.trimmed().isEmpty() ? subtitle : preview; }
    bool hasUnread() const { return unreadCount >= 1; }

    bool operator==(const ChatRoomTileData&) const = default;
};

class ChatRoomTile : public kit::TapTile {
    Q_OBJECT
public:
    static constexpr int kHeight = 68;
    static constexpr int kLongPressMs = 500;

    explicit ChatRoomTile(ChatRoomTileData data, QWidget* parent = nullptr);

    const ChatRoomTileData& data() const { return data_; }
    void setData(ChatRoomTileData data);

    // Colours by the unread state (dark theme).
    QColor timeColor() const;
    QColor secondLineColor() const;

    QSize sizeHint() const override { return {360, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool longPressEnabled() const override { return data_.longPressEnabled; }

private:
    ChatRoomTileData data_;
};

}  // namespace korvanta
