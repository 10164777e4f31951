// TapTile: the base of the painted tiles and cards that act on a tap. A left press released
// inside the tile, or Space, Return or Enter while it has the focus, emits tapped(); the release
// of a tap stays with the tile and never reaches its parent. With a long press set up, holding
// the press that long (or the context menu key, or a right click) emits longPressed() instead,
// and the release that ends it taps nothing. The tile takes the keyboard focus and shows the
// pointing hand; the subclass paints it (and its focus ring) and says when the long press applies.
#pragma once

#include <QTimer>
#include <QWidget>

namespace korvanta::kit {

class TapTile : public QWidget {
    Q_OBJECT
public:
    explicit TapTile(QWidget* parent = nullptr);

signals:
    void tapped();
    void longPressed();

protected:
    // Sets the long press up: held `ms` it fires while longPressEnabled() answers true.
    void setLongPress(int ms);
    virtual bool longPressEnabled() const { return true; }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool hasLongPress() const { return longPress_.interval() > 0; }

    QTimer longPress_;
    bool pressed_ = false;
    bool longPressFired_ = false;
};

}  // namespace korvanta::kit
