// An on/off switch: a rounded track with a round thumb, in the primary colour when on.
#pragma once

#include <QAbstractButton>

namespace korvanta {

class RoadSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit RoadSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace korvanta
