// Loading placeholders: ShimmerBox (a rounded box with a highlight sweeping across it every
// 1.2 s) and the feed and chat-list skeletons built from it. With reduced motion
// (core/theme/motion.h) the boxes hold still in their base colour.
#pragma once

#include <QList>
#include <QVariantAnimation>
#include <QWidget>

#include <array>

namespace korvanta {

class OnScreenWatch;

class ShimmerBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 1200;
    // A width of kFullWidth spans the available width.
    static constexpr int kFullWidth = -1;

    ShimmerBox(int width, int height, double radius, QWidget* parent = nullptr);
    ~ShimmerBox() override;

    // The gradient stops base, highlight, base at sweep position v: v - 0.3, v, v + 0.3, each
    // clamped to 0..1.
    static std::array<double, 3> shimmerStops(double v);
    static QColor baseColor();
    static QColor highlightColor();

    double radius() const { return radius_; }
    // The sweep position v in [0, 1).
    double sweep() const { return sweep_; }
    bool isShimmering() const { return animation_.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateRunning();

    int boxWidth_;
    int boxHeight_;
    double radius_;
    double sweep_ = 0;
    QVariantAnimation animation_;
    OnScreenWatch* onScreen_ = nullptr;
};

// One post of the feed while it loads: author row, two text lines, a media block and the
// action row, over a divider.
class FeedPostSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit FeedPostSkeleton(QWidget* parent = nullptr);
};

// One chat room row while the list loads: the room picture and two text lines.
class ChatRoomSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit ChatRoomSkeleton(QWidget* parent = nullptr);
};

// Puts `rows` into `host` as a column that does not scroll, top-aligned.
void stackSkeletonRows(QWidget* host, const QList<QWidget*>& rows);

// `Count` skeletons of one row kind in a column that does not scroll: a list's place while it
// loads.
template <class Row, int Count>
class SkeletonColumn : public QWidget {
public:
    static constexpr int kCount = Count;
    explicit SkeletonColumn(QWidget* parent = nullptr) : QWidget(parent) {
        QList<QWidget*> rows;
        for (int i = 0; i < Count; ++i) rows.append(new Row);
        stackSkeletonRows(this, rows);
    }
};

using FeedSkeletonLoader = SkeletonColumn<FeedPostSkeleton, 5>;
using ChatListSkeletonLoader = SkeletonColumn<ChatRoomSkeleton, 8>;

}  // namespace korvanta
