// The building blocks the profile, settings, badges and fuel-hero pages share: plain-text
// labels, the pushed pages' app bar with its back arrow, a transparent scrolling column,
// tinted cards and pills, the tappable list row (icon, title, subtitle, trailing view), a
// pull-to-refresh watcher, and the in-window overlays (bottom sheet and dialog) that close
// with a result. Everything is drawn from the dark theme.
#pragma once

#include "features/profile/presentation/widgets/line_icons.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QVariant>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;

namespace korvanta::page_parts {

// A label showing `text` as plain text (never rich text) with the style sheet declarations.
QLabel* plainText(const QString& text, const QString& css, QWidget* parent = nullptr, bool wrap = true);
// "font-size: Npx; font-weight: W; color: #AARRGGBB;".
QString textCss(int size, int weight, const QColor& color);

// A small round tool button showing an icon; `name` is its object name.
QToolButton* iconButton(const QIcon& icon, int iconSize, const QString& name, QWidget* parent = nullptr);

// The app bar of the pages pushed above the shell: a back arrow, the title and action views,
// on a translucent dark ground, 56 high. The arrow pops the page, or goes to `fallback` when
// nothing lies beneath.
class PageAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    PageAppBar(const QString& title, QList<QWidget*> actions = {}, QWidget* parent = nullptr);
    QString title() const { return fullTitle_; }
    QToolButton* backButton() const { return back_; }
    QString fallbackLocation = QStringLiteral("/profile");

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString fullTitle_;
    QLabel* title_;
    QToolButton* back_;
};

// Leaves the page that shows `widget`: pops, or goes to `fallback` when nothing lies beneath.
void leavePage(QWidget* widget, const QString& fallback);

// A transparent vertical scroll area whose column has the given margins; answers the area and
// puts the column's layout into `column`.
QScrollArea* scrollColumn(QVBoxLayout** column, int margin = 16, int spacing = 12, QWidget* parent = nullptr);

// A rounded box filled with `fill` and an optional border.
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(QColor fill, QColor border = QColor(), int radius = 16, QWidget* parent = nullptr);
    QVBoxLayout* column() const { return column_; }
    void setFill(const QColor& fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor border_;
    int radius_;
    QVBoxLayout* column_;
};

// A small pill tinted with `color` holding an optional icon and the label in that colour.
QWidget* tagPill(const QString& label, const QColor& color, std::optional<LineIcon> icon, QWidget* parent = nullptr);

// A tappable row: leading icon, title, optional subtitle under it, and a trailing view (a
// chevron unless another one is given). Enter and Space press it when focused.
class TapRow : public QAbstractButton {
    Q_OBJECT
public:
    TapRow(const QIcon& icon, const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);

    void setTitleColor(const QColor& color);
    void setSubtitle(const QString& subtitle);
    // Shows the subtitle in at most `lines` lines, the last cut with an ellipsis (0: all lines).
    void setSubtitleMaxLines(int lines);
    QString titleText() const;
    QString subtitleText() const;
    // Replaces the trailing chevron (null: none).
    void setTrailing(QWidget* trailing);
    QWidget* trailing() const { return trailing_; }
    void setIconSize(int size);
    void setLeadingIcon(const QIcon& icon);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString elidedSubtitle(int textWidth) const;
    void elideSubtitle(int textWidth);

    QIcon icon_;
    int iconSize_ = 24;
    QLabel* title_;
    QLabel* subtitle_;
    QLabel* chevron_;
    QPointer<QWidget> trailing_;
    QString subtitleFull_;
    int subtitleMaxLines_ = 0;
    QHBoxLayout* row_;
};

// Watches a scroll area: pulling its content down past the top (a drag, or the wheel turned
// up while at the top) by `threshold` runs `onRefresh` once per pull.
class PullToRefresh : public QObject {
    Q_OBJECT
public:
    PullToRefresh(QScrollArea* area, std::function<void()> onRefresh, int threshold = 64);
    // Runs the refresh as a pull would.
    void trigger();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollArea* area_;  // the parent
    std::function<void()> onRefresh_;
    int threshold_;
    double pulled_ = 0;
    std::optional<double> dragStart_;
};

// A modal overlay inside the window: a dimmed ground and a panel, either a bottom sheet with a
// drag handle or a centred dialog. Escape or a tap on the dim ground closes it without a
// result; finish(result) closes it with one. It deletes itself once closed.
class Overlay : public QWidget {
    Q_OBJECT
public:
    enum class Kind { sheet, dialog };

    // Opens over the window of `anchor`; the content is taken over.
    static Overlay* open(QWidget* anchor, QWidget* content, Kind kind);
    // A dialog with a title, a message and buttons in a row at the end. A button that closes
    // finishes the overlay with its value; one that does not only emits buttonPressed (its
    // caller closes the dialog when its work is done).
    struct Button {
        QString label;
        QVariant value;
        QColor color;          // invalid: the theme's text button colour
        bool emphasised = false;
        bool closes = true;
    };
    static Overlay* openDialog(QWidget* anchor, const QString& title, const QString& message, QList<Button> buttons);

    Kind kind() const { return kind_; }
    QWidget* content() const { return content_; }
    bool isClosed() const { return closed_; }
    // Closes with a result (emits finished once).
    void finish(const QVariant& result);
    // Closes without a result.
    void dismiss();
    // The buttons of a dialog made by openDialog, in order.
    QList<QAbstractButton*> dialogButtons() const;

signals:
    // Emitted once: the result, or an invalid variant when dismissed.
    void finished(const QVariant& result);
    // A dialog button was pressed (also those that keep the dialog open).
    void buttonPressed(const QVariant& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Overlay(QWidget* window, QWidget* content, Kind kind);
    void place();

    Kind kind_;
    QWidget* panel_;
    QWidget* content_;
    bool closed_ = false;
    QList<QAbstractButton*> buttons_;
};

}  // namespace korvanta::page_parts
