// The feed's icons, drawn with vector paths so they take any colour and stay sharp at any
// size: a small widget that shows one, and the same as a QIcon for buttons.
#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

class QPainter;

namespace korvanta {

enum class FeedIcon {
    pump, chevron, city, flag, nearMe, dot, drop, clock, thumbUp, thumbDown, bubble, more, verified,
    brokenImage, close, info, cloudOff, pin, search, forum, sos, refresh, copy, map, lock, checkCircle,
    hourglass, cancelCircle, flagOutline, station,
};

void paintFeedIcon(QPainter& painter, FeedIcon icon, const QRectF& box, const QColor& color);
QIcon feedIcon(FeedIcon icon, const QColor& color);

// A fixed-size view of one icon.
class FeedIconView : public QWidget {
    Q_OBJECT
public:
    FeedIconView(FeedIcon icon, int size, const QColor& color, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    void setIcon(FeedIcon icon);
    FeedIcon icon() const { return icon_; }
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FeedIcon icon_;
    QColor color_;
};

}  // namespace korvanta
