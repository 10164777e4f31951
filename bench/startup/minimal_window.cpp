// The peer of the start-up measurement: the least a Qt Widgets program does before its first
// frame (the application object, one window of the program's size, one paint). It times its
// first frame the way the program does (see app/core/startup/first_frame_probe.h): once the
// window's first paint has been flushed, CLOCK_MONOTONIC in nanoseconds goes to the file
// KORVANTA_FIRST_FRAME_FILE names, and the program quits.
#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <ctime>

namespace {

void record() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    QFile out(qEnvironmentVariable("KORVANTA_FIRST_FRAME_FILE"));
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        out.write(QByteArray::number(static_cast<qint64>(now.tv_sec) * 1000000000LL + now.tv_nsec) + '\n');
    }
    QCoreApplication::exit(0);
}

class Window : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor(0x1A, 0x1A, 0x1A));
        if (!painted_) {
            painted_ = true;
            QTimer::singleShot(0, this, &record);
        }
    }

private:
    bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Window window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.resize(420, 860);
    window.show();
    return QApplication::exec();
}
