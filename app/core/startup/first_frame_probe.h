#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace korvanta {

// Start-up timing for the benchmark command. When KORVANTA_FIRST_FRAME_FILE names a file, the
// first frame that shows the application's first page is timed: once a paint of that page (or
// of anything on it) has been painted and flushed (the next turn of the event loop),
// CLOCK_MONOTONIC in nanoseconds is written to the file. With KORVANTA_FIRST_FRAME_QUIT=1 the
// program then quits. Without the variable nothing is watched.
class FirstFrameProbe : public QObject {
    Q_OBJECT

public:
    using PageSource = std::function<QWidget*()>;

    // Watches the pages `currentPage` answers (the page shown now, or nullptr); only the first
    // call counts.
    static void watch(QObject* owner, PageSource currentPage);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FirstFrameProbe(QString file, bool quit, PageSource currentPage, QObject* parent);
    void record();

    QString file_;
    bool quit_;
    PageSource currentPage_;
    bool painted_ = false;
};

}  // namespace korvanta
