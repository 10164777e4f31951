// GlassCard and GlassCardV2: the frosted cards laid over the animated background. A rounded,
// translucent pane with a hairline border; the child sits inside with the given spacing.
// Widgets cannot blur what lies beneath them, so the frost is a soft dark tint under the
// white fill, which calms the busy backdrop the way a blur would.
#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

class QPainter;

namespace korvanta {

class GlassCard : public QWidget {
    Q_OBJECT
public:
    explicit GlassCard(QWidget* child = nullptr, QMargins padding = {16, 16, 16, 16}, double radius = 16,
                       QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    // Places child inside the card (taking ownership); a previous child is deleted.
    void setChild(QWidget* child);
    QMargins padding() const { return padding_; }
    double radius() const { return radius_; }

    // The pane's colours: fill (above the frost tint) and border.
    static QColor fillColor();
    static QColor borderColor();
    // The tint standing in for the backdrop blur.
    static QColor frostColor();

protected:
    void paintEvent(QPaintEvent* event) override;
    // Fills and strokes the pane; GlassCardV2 draws its gradient instead.
    virtual void paintPane(QPainter& painter, const QRectF& pane);

private:
    QPointer<QWidget> child_;
    QMargins padding_;
    double radius_;
};

// The second card style: radius 20, 16 points around the child, a diagonal white gradient
// (12 % at the top-left to 8 % at the bottom-right) and a border in white at 22 %.
class GlassCardV2 : public GlassCard {
    Q_OBJECT
public:
    explicit GlassCardV2(QWidget* child = nullptr, QMargins padding = {16, 16, 16, 16}, double radius = 20,
                         QWidget* parent = nullptr);

    static QColor gradientStart();
    static QColor gradientEnd();
    static QColor borderColorV2();

protected:
    void paintPane(QPainter& painter, const QRectF& pane) override;
};

}  // namespace korvanta
