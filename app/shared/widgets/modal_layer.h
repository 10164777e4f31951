// ModalLayer: the one in-window modal layer every sheet and dialog of the application is built
// on. It covers its parent (the window, or a page), paints the dimmed ground, follows the
// parent's size, and lets Escape or a press outside its panel dismiss it. It closes once: the
// layer hides, its owner's signal goes out, and it is deleted later. While it is shown it keeps
// the keyboard inside: it takes the focus when it opens, Tab and Shift+Tab go round its own
// controls only (never to one behind the dimming, where Enter would act unseen), and on closing
// it hands the focus back to where it was. What differs between the sheets and dialogs (their
// panel, their answer, where the panel stands) is given by the owner: the panel, the scrim
// colour, dismissedByUser() and place().
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class QKeyEvent;
class QMouseEvent;

namespace korvanta {

class ModalLayer : public QWidget {
    Q_OBJECT
public:
    // The dimmed ground of sheets and dialogs (a few dialogs dim a little more).
    static QColor scrim() { return QColor(0, 0, 0, 140); }
    static QColor darkScrim() { return QColor(0, 0, 0, 150); }
    // A sheet's widest, centred on a wider window.
    static constexpr int kMaxSheetWidth = 640;

    // The area a press does not dismiss (null: none yet).
    QWidget* panel() const { return panel_; }
    bool isClosing() const { return closing_; }

protected:
    // Covers `parent` and follows its size. An invalid scrim paints nothing (a styled ground).
    explicit ModalLayer(QWidget* parent, QColor scrim = ModalLayer::scrim());

    void setPanel(QWidget* panel) { panel_ = panel; }
    // Lets the window's Escape (in_window_overlay) dismiss the layer wherever the focus is.
    void registerInWindow();
    // Escape, a press outside the panel and the window's Escape land here.
    virtual void dismissedByUser() = 0;
    // Covers the parent; owners also place their panel.
    virtual void place();
    // Starts the one close: false when the layer already closes; otherwise it is marked and
    // hidden, and the caller emits its answer and deletes the layer later.
    bool beginClose();
    // The same without hiding (for a layer that is being destroyed).
    bool markClosing();

    // The panel laid along the parent's bottom edge, `height` high, at most `maxWidth` wide
    // and centred.
    void placeAtBottom(int height, int maxWidth = kMaxSheetWidth);
    // The panel centred at width min(`maxWidth`, the parent's width less 2 x `margin`), as high
    // as it asks for within the parent less 2 x `margin`.
    void placeCentred(int maxWidth, int margin);
    // Gives the focus to the first control inside `area` (a part of the layer) that Tab
    // reaches; false when there is none.
    bool focusFirstControlIn(QWidget* area);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Tab and Shift+Tab from anywhere inside land here (a widget hands them to its parent).
    bool focusNextPrevChild(bool next) override;

private:
    // The next control inside `area` after `from` in the window's tab order (forward or
    // backward), wrapping round; null when `area` holds none.
    static QWidget* nextControlIn(const QWidget* area, QWidget* from, bool forward);
    bool holdsFocus() const;

    QColor scrim_;
    QWidget* panel_ = nullptr;
    bool closing_ = false;
    // Where the focus was when the layer opened, for when it closes.
    QPointer<QWidget> focusBefore_;
};

}  // namespace korvanta
