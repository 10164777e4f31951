// A small broadcast stream: a StreamController produces values, errors and an end; each
// listener holds a StreamSubscription that stops delivery when destroyed. Delivery is always
// queued on the event loop (never inside add()), in order, and a cancelled subscription
// receives nothing more, even events already queued. A controller may replay its latest value
// to every new listener (the behaviour of an auth-state stream).
#pragma once

#include <QtGlobal>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace korvanta::platform::state {

namespace detail {

// Runs `fn` on the next turn of the event loop (at once when there is no application).
void postToEventLoop(std::function<void()> fn);

template <class T>
struct StreamSink {
    std::function<void(const T&)> onData;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onDone;
    bool active = true;
};

template <class T>
struct StreamSource {
    std::vector<std::shared_ptr<StreamSink<T>>> sinks;
    std::optional<T> latest;
    bool replayLatest = false;
    bool closed = false;

    static void deliverData(const std::shared_ptr<StreamSink<T>>& sink, T value) {
        postToEventLoop([weak = std::weak_ptr<StreamSink<T>>(sink), value = std::move(value)] {
            const auto s = weak.lock();
            if (s && s->active && s->onData) {
                s->onData(value);
            }
        });
    }
    static void deliverError(const std::shared_ptr<StreamSink<T>>& sink, std::exception_ptr error) {
        postToEventLoop([weak = std::weak_ptr<StreamSink<T>>(sink), error] {
            const auto s = weak.lock();
            if (s && s->active && s->onError) {
                s->onError(error);
            }
        });
    }
    static void deliverDone(const std::shared_ptr<StreamSink<T>>& sink) {
        postToEventLoop([weak = std::weak_ptr<StreamSink<T>>(sink)] {
            const auto s = weak.lock();
            if (s && s->active) {
                s->active = false;
                if (s->onDone) {
                    s->onDone();
                }
            }
        });
    }
};

} // namespace detail

// Owns one listener's place in a stream; destroying or cancelling it ends delivery.
class StreamSubscription {
public:
    StreamSubscription() = default;
    explicit StreamSubscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    StreamSubscription(StreamSubscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    StreamSubscription& operator=(StreamSubscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    StreamSubscription(const StreamSubscription&) = delete;
    StreamSubscription& operator=(const StreamSubscription&) = delete;
    ~StreamSubscription() { cancel(); }

    void cancel() {
        if (auto fn = std::exchange(cancel_, {})) {
            fn();
        }
    }
    bool active() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

// A handle to a stream's source; cheap to copy. A default-constructed stream ends at once.
template <class T>
class Stream {
public:
    Stream() = default;
    explicit Stream(std::shared_ptr<detail::StreamSource<T>> source) : source_(std::move(source)) {}

    // A stream that ends at once without any value.
    static Stream empty() { return Stream(); }

    // Starts listening; a replaying stream first hands over its latest value.
    [[nodiscard]] StreamSubscription listen(std::function<void(const T&)> onData,
                                            std::function<void(std::exception_ptr)> onError = {},
                                            std::function<void()> onDone = {}) const {
        auto sink = std::make_shared<detail::StreamSink<T>>();
        sink->onData = std::move(onData);
        sink->onError = std::move(onError);
        sink->onDone = std::move(onDone);
        if (!source_) {
            detail::StreamSource<T>::deliverDone(sink);
            return StreamSubscription([sink] { sink->active = false; });
        }
        if (source_->replayLatest && source_->latest) {
            detail::StreamSource<T>::deliverData(sink, *source_->latest);
        }
        if (source_->closed) {
            detail::StreamSource<T>::deliverDone(sink);
        } else {
            source_->sinks.push_back(sink);
        }
        return StreamSubscription([sink, weak = std::weak_ptr<detail::StreamSource<T>>(source_)] {
            sink->active = false;
            if (const auto source = weak.lock()) {
                std::erase(source->sinks, sink);
            }
        });
    }

private:
    std::shared_ptr<detail::StreamSource<T>> source_;
};

// The producing side of a broadcast stream. Destroying it ends the stream.
template <class T>
class StreamController {
public:
    explicit StreamController(bool replayLatest = false)
        : source_(std::make_shared<detail::StreamSource<T>>()) {
        source_->replayLatest = replayLatest;
    }
    StreamController(const StreamController&) = delete;
    StreamController& operator=(const StreamController&) = delete;
    ~StreamController() { close(); }

    Stream<T> stream() const { return Stream<T>(source_); }

    void add(T value) {
        if (source_->closed) {
            return;
        }
        for (const auto& sink : source_->sinks) {
            detail::StreamSource<T>::deliverData(sink, value);
        }
        if (source_->replayLatest) {
            source_->latest = std::move(value);
        }
    }
    void addError(std::exception_ptr error) {
        if (source_->closed) {
            return;
        }
        for (const auto& sink : source_->sinks) {
            detail::StreamSource<T>::deliverError(sink, error);
        }
    }
    // Ends the stream: every listener gets its end, later listeners get the latest value
    // (when replaying) and the end.
    void close() {
        if (source_->closed) {
            return;
        }
        source_->closed = true;
        for (const auto& sink : std::exchange(source_->sinks, {})) {
            detail::StreamSource<T>::deliverDone(sink);
        }
    }

    bool hasListener() const { return !source_->sinks.empty(); }
    bool isClosed() const { return source_->closed; }
    const std::optional<T>& latest() const { return source_->latest; }

private:
    std::shared_ptr<detail::StreamSource<T>> source_;
};

} // namespace korvanta::platform::state
