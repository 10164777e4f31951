// Method calls as tasks: an awaiter around MethodChannel::invokeMethod that resumes once,
// from the event loop, and never after its coroutine has been destroyed.
#include "core/channels/platform_channel.h"

#include "core/runtime_context.h"
#include "platform/async/resumer.h"
#include "runtime/method_channel.h"

#include <QPointer>

#include <coroutine>
#include <memory>
#include <utility>

namespace korvanta {

namespace {

// Awaiting it sends one method call and suspends until the reply. The reply callback reaches the
// awaiter only through a shared Link, so clearing the Link cuts the callback off.
class MethodCallAwaiter {
public:
    MethodCallAwaiter(QPointer<runtime::BinaryMessenger> messenger, QString channelName,
                      QString method, QVariant arguments)
        : messenger_(std::move(messenger)),
          channelName_(std::move(channelName)),
          method_(std::move(method)),
          arguments_(std::move(arguments)) {}
    // The Link stores this object's address, so a copy would not be the awaiter the callback
    // resumes; copying is therefore deleted.
    MethodCallAwaiter(const MethodCallAwaiter&) = delete;
    MethodCallAwaiter& operator=(const MethodCallAwaiter&) = delete;
    ~MethodCallAwaiter() {
        // A reply arriving after the coroutine is gone finds no awaiter and does nothing.
        if (link_) {
            link_->awaiter = nullptr;
        }
    }

    // It always suspends, because the reply can only arrive through the callback.
    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiting) {
        resumer_.suspend(waiting);
        // The resumer holds the waiting handle and the Link exists before invokeMethod runs, so a
        // reply delivered at any time after the send finds both in place.
        link_ = std::make_shared<Link>();
        link_->awaiter = this;
        runtime::MethodChannel(messenger_.data(), channelName_)
            .invokeMethod(method_, arguments_,
                          [link = link_](const runtime::MethodResponse& response) {
                              // The awaiter was destroyed along with its coroutine, so the reply
                              // is dropped.
                              if (link->awaiter == nullptr) {
                                  return;
                              }
                              // The response is stored before finish(), so await_resume has it
                              // when the coroutine continues.
                              link->awaiter->response_ = response;
                              link->awaiter->resumer_.finish();
                          });
    }

    // Moves the response out; it runs once for each await.
    runtime::MethodResponse await_resume() { return std::move(response_); }

private:
    struct Link {
        MethodCallAwaiter* awaiter = nullptr;
    };

    platform::async::detail::Resumer resumer_;
    std::shared_ptr<Link> link_;
    QPointer<runtime::BinaryMessenger> messenger_;
    QString channelName_;
    QString method_;
    QVariant arguments_;
    runtime::MethodResponse response_;
};

// Answers the raw response, so errors and missing implementations come back as values, not
// exceptions.
Task<runtime::MethodResponse> invokeOn(QPointer<runtime::BinaryMessenger> messenger,
                                       QString channelName, QString method, QVariant arguments) {
    co_return co_await MethodCallAwaiter(std::move(messenger), std::move(channelName),
                                         std::move(method), std::move(arguments));
}

Task<QVariant> callOn(QPointer<runtime::BinaryMessenger> messenger, QString channelName,
                      QString method, QVariant arguments) {
    // channelName and method are copied, not moved, because platformResultOrThrow still needs them
    // for its error message.
    const runtime::MethodResponse response =
        co_await MethodCallAwaiter(std::move(messenger), channelName, method, std::move(arguments));
    co_return platformResultOrThrow(response, channelName, method);
}

}  // namespace

// Success answers the value, and Error throws with the plug-in's code, message and details.
// NotImplemented, or a kind the switch does not list, ends at the kUnimplementedCode throw below,
// for example "No implementation found for method openFile on channel korvanta/file_selector".
QVariant platformResultOrThrow(const runtime::MethodResponse& response, const QString& channelName,
                               const QString& method) {
    switch (response.kind) {
    case runtime::MethodResponse::Kind::Success:
        return response.value;
    case runtime::MethodResponse::Kind::Error:
        throw PlatformException(response.code, response.message, response.details);
    case runtime::MethodResponse::Kind::NotImplemented:
        break;
    }
    throw PlatformException(QString::fromLatin1(PlatformException::kUnimplementedCode),
                            QStringLiteral("No implementation found for method %1 on channel %2")
                                .arg(method, channelName));
}

// Wrapping the messenger in QPointer lets the awaiter see null if the messenger is destroyed
// before await_suspend reads it.
Task<QVariant> callPlatformMethod(QString channelName, QString method, QVariant arguments) {
    return callOn(QPointer<runtime::BinaryMessenger>(RuntimeContext::messenger()),
                  std::move(channelName), std::move(method), std::move(arguments));
}

// These are not coroutines: they hand their moved arguments to the coroutines above, whose frames
// own them.
Task<QVariant> callPlatformMethod(runtime::BinaryMessenger* messenger, QString channelName,
                                  QString method, QVariant arguments) {
    return callOn(QPointer<runtime::BinaryMessenger>(messenger), std::move(channelName),
                  std::move(method), std::move(arguments));
}

Task<runtime::MethodResponse> invokePlatformMethod(runtime::BinaryMessenger* messenger,
                                                   QString channelName, QString method,
                                                   QVariant arguments) {
    return invokeOn(QPointer<runtime::BinaryMessenger>(messenger), std::move(channelName),
                    std::move(method), std::move(arguments));
}

}  // namespace korvanta
