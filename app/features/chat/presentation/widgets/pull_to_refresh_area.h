// PullToRefreshArea: a vertical scroll area whose content can be pulled down past its top to
// ask for a reload: by a wheel turned up while at the top, a drag down from the top, or F5.
// It emits refreshRequested() once per pull.
#pragma once

#include <QScrollArea>

namespace korvanta {

class PullToRefreshArea : public QScrollArea {
    Q_OBJECT
public:
    // Wheel angle (eighths of a degree) or drag distance that counts as a pull.
    static constexpr int kPullThreshold = 240;
    static constexpr int kDragThreshold = 80;

    explicit PullToRefreshArea(QWidget* parent = nullptr);

signals:
    void refreshRequested();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    int pulled_ = 0;
    int dragStartY_ = -1;
};

}  // namespace korvanta
