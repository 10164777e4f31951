// The kit's small controls, shared by every feature: painted icons, the progress ring, the
// full-width primary button, the error box, the painted checkbox with its clickable sentence, the
// back arrow, the text button, the centred scrolling column, the floating short notice, the
// entrance effect and the wheel guard. Colours and sizes come from the dark theme; every
// animation holds still when reduced motion is asked for.
#pragma once

#include "core/theme/app_theme.h"
#include "core/theme/looks.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QColor>
#include <QFrame>
#include <QGraphicsEffect>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWidget>

namespace korvanta::kit {

enum class Icon {
    Email,
    ShieldCheck,
    Shield,
    Error,
    Group,
    Bolt,
    PaperPlane,
    Play,
    Back,
};

// The icon drawn at size x size logical pixels (crisp on high-density screens).
QPixmap iconPixmap(Icon icon, int size, const QColor& color, qreal devicePixelRatio = 1.0);

// A small ring that spins while shown (a still three-quarter ring under reduced motion).
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(int diameter, QColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int diameter_;
    QColor color_;
    QVariantAnimation spin_;
};

// The full-width filled button in the primary colour: an optional icon and a label when idle;
// while busy it is disabled and shows the progress ring (with the busy label when one is set).
class PrimaryButton : public QPushButton {
    Q_OBJECT
public:
    explicit PrimaryButton(QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return label_; }
    void setIcon(Icon icon);
    // Busy: disabled, the ring and busyLabel (empty: the ring alone).
    void setBusy(bool busy, const QString& busyLabel = {});
    bool isBusy() const { return busy_; }
    ProgressRing* ring() const { return ring_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeRing();

    QString label_;
    QString busyLabel_;
    bool hasIcon_ = false;
    Icon icon_ = Icon::ShieldCheck;
    bool busy_ = false;
    ProgressRing* ring_;
};

// A box tinted with the error colour: an error icon and the text (plain text, wrapped).
class ErrorBox : public QFrame {
    Q_OBJECT
public:
    explicit ErrorBox(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

private:
    QLabel* text_;
};

// The painted checkbox: a rounded square, filled in the primary colour with a white tick when
// ticked.
class CheckBox : public QAbstractButton {
    Q_OBJECT
public:
    explicit CheckBox(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A wrapped label that reports clicks (the sentence beside a checkbox).
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The round back arrow of the transparent app bars.
class BackButton : public QToolButton {
    Q_OBJECT
public:
    explicit BackButton(QWidget* parent = nullptr);
};

// A pane showing only a progress ring of `diameter` in `color`, in its middle.
QWidget* loadingPane(QWidget* parent, int diameter, const QColor& color);

// A plain-text label (never rich text) in the text style `style` on `ground`.
QLabel* styledLabel(const QString& text, const TextStyle& style, QWidget* parent = nullptr,
                    TextGround ground = TextGround::none);

// The rounded accent button: filled in the primary colour, or outlined in it. An outlined one
// greys out when disabled if `greyWhenDisabled`.
void styleAccentButton(QPushButton* button, bool filled, bool greyWhenDisabled = false);

// A text button in the primary colour.
QPushButton* makeTextButton(const QString& label, QWidget* parent = nullptr);

// Adds to `outer` a transparent vertical scroll area holding a column at most `maxWidth` wide,
// centred, and answers the column (its layout is the caller's). Wrapped texts in it get their
// full height.
QWidget* addCentredScrollColumn(QBoxLayout* outer, int maxWidth);

// Gives `page` its own opaque background in `color`.
void setPageBackground(QWidget* page, const QColor& color);

// Shows a floating short notice at the bottom of `host`'s window for a few seconds.
// Answers the notice's label (tests read its text).
QLabel* showNotice(QWidget* host, const QString& text, int durationMs = 4000);

// Paints its widget faded and shifted down; FadeSlide animates both to rest.
class FadeSlideEffect : public QGraphicsEffect {
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)
    Q_PROPERTY(qreal offset READ offset WRITE setOffset)
public:
    explicit FadeSlideEffect(QObject* parent = nullptr);
    qreal opacity() const { return opacity_; }
    void setOpacity(qreal opacity);
    qreal offset() const { return offset_; }
    void setOffset(qreal offset);

protected:
    void draw(QPainter* painter) override;

private:
    qreal opacity_ = 1.0;
    qreal offset_ = 0.0;
};

// Fades `widget` in once (and slides it up from `slideFraction` of its height), after
// `delayMs`, over `durationMs` with an ease-out curve. Under reduced motion it shows the
// widget still at once.
void fadeIn(QWidget* widget, int durationMs, int delayMs = 0, double slideFraction = 0.0);

// "#AARRGGBB" text colour for rich-text spans.
QString htmlColor(const QColor& color);

// Lets the wheel reach `widget` (a slider, a box) only while it has the focus; otherwise the page
// around it scrolls and its value stays as it is. The widget takes the focus by a click or the
// tab key (never by the wheel).
void guardWheel(QWidget* widget);

}  // namespace korvanta::kit
