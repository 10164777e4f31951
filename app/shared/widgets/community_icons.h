// The line icons of the community pages (chat list and room, notifications, moderation),
// drawn with vector paths so they take any colour and stay sharp at any size.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace korvanta {

enum class CommunityIcon {
    globe,
    flag,
    fuelPump,
    person,
    chatBubble,        // outlined
    chatBubbleFilled,
    pin,
    pinOutlined,
    eyeOff,
    restore,
    search,
    clear,
    send,
    hourglass,
    cloudOff,
    sos,
    bell,
    lorry,
    thumbUp,
    trophy,
    info,
    checkCircle,
    block,
    article,
    refresh,
    reply,
    copy,
    report,
    trash,
    close,
    badge,
};

void paintCommunityIcon(QPainter& painter, CommunityIcon icon, const QRectF& box, const QColor& color);
QIcon communityIcon(CommunityIcon icon, const QColor& color);
QPixmap communityPixmap(CommunityIcon icon, int size, const QColor& color, qreal devicePixelRatio = 1.0);

// A fixed-size view of one icon.
class CommunityIconView : public QWidget {
    Q_OBJECT
public:
    CommunityIconView(CommunityIcon icon, int size, QColor color, QWidget* parent = nullptr);
    void setIcon(CommunityIcon icon, QColor color);
    CommunityIcon icon() const { return icon_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CommunityIcon icon_;
    QColor color_;
};

}  // namespace korvanta
