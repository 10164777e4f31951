/*
 * Captures form a stack linked through outer_, with an atomic pointer to the innermost one. Each
 * constructor pushes itself and installs the static handler; each destructor restores the handler
 * and pointer it saw at creation, which is why captures must end in reverse order. The handler
 * appends each message to every live capture under that capture's mutex, and it can forward the
 * message to the handler that predates the outermost capture.
 */
#include "platform/log/log_capture.h"

#include <atomic>

namespace korvanta::platform::log {

namespace {

std::atomic<LogCapture*> current{nullptr};

} // namespace

LogCapture::LogCapture(bool passThrough) : passThrough_(passThrough) {
    outer_ = current.exchange(this);
    // An inner capture saves the outer capture's handler here, so only the outermost capture's
    // previous_ is the handler from before any capture.
    previous_ = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(previous_);
    current.store(outer_);
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    LogCapture* const innermost = current.load();
    LogCapture* outermost = innermost;
    // A message with no category is recorded with an empty category string.
    const QString category = context.category ? QString::fromUtf8(context.category) : QString();
    for (LogCapture* capture = innermost; capture; capture = capture->outer_) {
        std::lock_guard lock(capture->mutex_);
        capture->messages_.append(CapturedMessage{type, category, text});
        outermost = capture;
    }
    // Every capture records; the handler from before the first capture prints, if asked.
    if (innermost && innermost->passThrough_ && outermost->previous_) {
        outermost->previous_(type, context, text);
    }
}

QList<CapturedMessage> LogCapture::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

bool LogCapture::contains(const QString& text) const {
    std::lock_guard lock(mutex_);
    for (const auto& message : messages_) {
        if (message.text.contains(text)) {
            return true;
        }
    }
    return false;
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
}

} // namespace korvanta::platform::log
