// LogCapture: records every Qt log message while it lives (our logger's entries and Qt's own),
// so tests can assert what was logged, and that no secret ever was.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <mutex>

namespace korvanta::platform::log {

struct CapturedMessage {
    QtMsgType type;
    QString category;
    QString text;
};

class LogCapture {
public:
    // Installs the capturing handler; when `passThrough` is true the messages still reach the
    // handler that was installed before. Captures nest (every live capture records) and must
    // be destroyed in the reverse order of their creation, on the main thread.
    explicit LogCapture(bool passThrough = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QList<CapturedMessage> messages() const;
    // True when any captured message contains the text.
    bool contains(const QString& text) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text);

    mutable std::mutex mutex_;
    QList<CapturedMessage> messages_;
    bool passThrough_;
    QtMessageHandler previous_ = nullptr;
    LogCapture* outer_ = nullptr;
};

} // namespace korvanta::platform::log
