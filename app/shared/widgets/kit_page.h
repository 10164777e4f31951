// The kit's page pieces: plain-text labels, the pushed pages' app bar with its back arrow, a
// transparent scrolling column, the tinted card, and the tappable list row (icon, title,
// subtitle, trailing view). Everything is drawn from the dark theme.
#pragma once

#include "core/theme/app_theme.h"
#include "shared/widgets/community_icons.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QPushButton;
class QToolButton;

namespace korvanta::kit {

// A label showing `text` as plain text (never rich text) in the text style `style`, over a
// transparent ground.
QLabel* plainText(const QString& text, const TextStyle& style, QWidget* parent = nullptr, bool wrap = true);

// Gives `widget` the object name `name` and its own plain ground in `ground` (its children keep
// theirs).
void setGround(QWidget* widget, const QString& name, const QColor& ground);
// Names `screen`, grounds it in the theme's background and lays it out as a column without
// margins or spacing; answers the column.
QVBoxLayout* screenColumn(QWidget* screen, const QString& name);
// A bar (an app bar, a composer) on the theme's surface colour.
QWidget* surfaceBar(QWidget* parent, const QString& name);

// The frame of a page pushed above the shell: the screen's own layout (`outer`, no margins)
// and the translucent page widget with its column (no margins, no spacing); the caller puts
// the page into `outer`, over a background when it has one.
struct PushedPage {
    QVBoxLayout* outer;
    QWidget* page;
    QVBoxLayout* column;
};
PushedPage buildPushedPage(QWidget* screen);

// A small round tool button showing an icon; `name` is its object name.
QToolButton* iconButton(const QIcon& icon, int iconSize, const QString& name, QWidget* parent = nullptr);

// The leading part of a screen's own app bar: a row (`margins`, 4 apart, not yet in a layout)
// holding the back arrow of `bar`, named `backName`, which calls `onBack` in `receiver`, and the
// gap before the title; the caller adds the title and the actions and places the row.
QHBoxLayout* backBarRow(QWidget* bar, const QString& backName, const QMargins& margins, QObject* receiver,
                        std::function<void()> onBack);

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

// Gives `area` its content: a transparent widget named `name` holding a column with the given
// margins and spacing; answers the column.
QVBoxLayout* scrollAreaColumn(QScrollArea* area, const QString& name, const QMargins& margins, int spacing);

// Shows `next` in `body` in place of the view `shown` holds (hidden at once, deleted later), and
// keeps `next` in `shown`: for a page whose body is rebuilt on every state change.
void replaceShown(QVBoxLayout* body, QPointer<QWidget>& shown, QWidget* next);

// A pane with a progress ring of `diameter` in the theme's primary colour in its middle, named
// `name`.
QWidget* loadingRingPane(const QString& name, int diameter = 36);

// A message in the middle of a page's body: the icon (48, in the muted text colour) above the
// wrapped, centred text (15, in the secondary text colour), in a column that starts with a
// stretch. The caller adds what goes below the text (a button) and the closing stretch.
struct MessagePane {
    QWidget* pane;
    QVBoxLayout* column;
    QLabel* text;
};
MessagePane messagePane(QWidget* parent, const QString& name, CommunityIcon icon, const QString& text);

// The failure view of a page's body: the message pane with a crossed-out cloud and a flat retry
// button in the primary colour under the text. The view is named `name` + "Error", the text
// `name` + "ErrorText" and the button `name` + "Retry".
struct FailurePane {
    QWidget* pane;
    QLabel* text;
    QPushButton* retry;
};
FailurePane failurePane(QWidget* parent, const QString& name, const QString& text);

// Names `frame` and gives it, through its style sheet (its children keep their own), a
// background of `fill` with rounded corners and an outline of `borderWidth` in `border`.
void styleOutlinedFrame(QFrame* frame, const QString& name, const QColor& fill, const QColor& border, int radius,
                        double borderWidth = 1.0);
// A new frame in `parent` styled so.
QFrame* outlinedFrame(QWidget* parent, const QString& name, const QColor& fill, const QColor& border, int radius);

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

}  // namespace korvanta::kit
