// ShellTabAppBar: the compact top bar that the feed, chat list, fuel-hero and profile tabs put
// above their content inside the main shell: 48 points high, deep blue (0xFF1565C0), a white
// bold title of size 20, an optional leading view before it and action views at the end. It
// has no top inset and no shadow, also when content scrolls beneath it.
#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace korvanta {

class ShellTabAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;
    static constexpr int kTitleSize = 20;
    static constexpr int kTitleWeight = 700;
    static QColor backgroundColor() { return QColor::fromRgba(0xFF1565C0); }
    static QColor foregroundColor() { return QColor(Qt::white); }

    // A bar with a plain-text title. The views are taken over (parented to the bar).
    explicit ShellTabAppBar(const QString& title, QWidget* leading = nullptr, QList<QWidget*> actions = {},
                            QWidget* parent = nullptr);
    // A bar with any title view (a label is styled like the plain title).
    explicit ShellTabAppBar(QWidget* title, QWidget* leading = nullptr, QList<QWidget*> actions = {},
                            QWidget* parent = nullptr);

    QWidget* titleView() const { return title_; }
    // The title's text when the title view is a label, else empty.
    QString titleText() const;
    QWidget* leading() const { return leading_; }
    QList<QWidget*> actions() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build(QWidget* title, QWidget* leading, const QList<QWidget*>& actions);

    QPointer<QWidget> title_;
    QPointer<QWidget> leading_;
    QList<QPointer<QWidget>> actions_;
};

}  // namespace korvanta
