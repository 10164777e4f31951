#include "core/startup/first_frame_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <ctime>

namespace korvanta {

FirstFrameProbe::FirstFrameProbe(QString file, bool quit, PageSource currentPage, QObject* parent)
    : QObject(parent), file_(std::move(file)), quit_(quit), currentPage_(std::move(currentPage)) {}

void FirstFrameProbe::watch(QObject* owner, PageSource currentPage) {
    static bool watching = false;
    if (watching || qEnvironmentVariableIsEmpty("KORVANTA_FIRST_FRAME_FILE")) {
        return;
    }
    watching = true;
    // Every paint of the program passes here until the page's first; the pages come and go
    // (a redirect replaces the first one before it is painted), so none is watched by itself.
    QCoreApplication::instance()->installEventFilter(
        new FirstFrameProbe(qEnvironmentVariable("KORVANTA_FIRST_FRAME_FILE"),
                            qEnvironmentVariableIntValue("KORVANTA_FIRST_FRAME_QUIT") == 1, std::move(currentPage),
                            owner));
}

bool FirstFrameProbe::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && !painted_ && watched->isWidgetType()) {
        QWidget* page = currentPage_();
        auto* widget = static_cast<QWidget*>(watched);
        if (page != nullptr && (widget == page || page->isAncestorOf(widget))) {
            painted_ = true;
            QCoreApplication::instance()->removeEventFilter(this);
            // The frame is flushed to the window right after its widgets have painted.
            QTimer::singleShot(0, this, &FirstFrameProbe::record);
        }
    }
    return false;
}

void FirstFrameProbe::record() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    QFile out(file_);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        out.write(QByteArray::number(static_cast<qint64>(now.tv_sec) * 1000000000LL + now.tv_nsec) + '\n');
    }
    if (quit_) {
        QCoreApplication::exit(0);
    }
}

}  // namespace korvanta
