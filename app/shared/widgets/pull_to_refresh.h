// Pull-to-refresh: pulling a scroll area's content down past its top asks for a reload, once
// per pull: the wheel turned up while at the top, or a drag down that starts at the top (and,
// where asked, F5). PullToRefresh watches any scroll area; PullToRefreshArea is a transparent
// scroll area that carries one and signals the pull.
#pragma once

#include <QObject>
#include <QScrollArea>

#include <functional>
#include <optional>

namespace korvanta {

class PullToRefresh : public QObject {
    Q_OBJECT
public:
    struct Thresholds {
        int wheel = 128;            // wheel angle turned up at the top (eighths of a degree)
        int drag = 64;              // pixels dragged down from the top
        bool takesWheel = false;    // the pulling wheel does not reach the area
        bool refreshKey = false;    // F5 on the area runs the refresh too
    };

    // `threshold` pixels of pull: a drag that long, or the wheel turned twice as far.
    PullToRefresh(QScrollArea* area, std::function<void()> onRefresh, int threshold = 64);
    PullToRefresh(QScrollArea* area, std::function<void()> onRefresh, Thresholds thresholds);
    // Runs the refresh as a pull would.
    void trigger();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollArea* area_;  // the parent
    std::function<void()> onRefresh_;
    Thresholds thresholds_;
    int pulled_ = 0;
    std::optional<double> dragStart_;
};

class PullToRefreshArea : public QScrollArea {
    Q_OBJECT
public:
    // Wheel angle (eighths of a degree) or drag distance that counts as a pull.
    static constexpr int kPullThreshold = 240;
    static constexpr int kDragThreshold = 80;

    explicit PullToRefreshArea(QWidget* parent = nullptr);

signals:
    void refreshRequested();
};

}  // namespace korvanta
