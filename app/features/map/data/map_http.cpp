/*
 * Wraps one GET for the map's services. mapHttpGet starts the request, arms a Deadlines object for
 * it and awaits the reply with the size cap. Deadlines runs two single-shot timers, and the
 * connect one stops as soon as the reply reports that the request went out, that its headers
 * changed or that data arrived. Whichever timer fires first on an unfinished reply aborts it and
 * marks it expired. After the await, an expiry is reported before any other failure.
 */
#include "features/map/data/map_http.h"

#include "platform/core/exception.h"

#include <QTimer>

namespace korvanta {

namespace {

// Aborts the reply when it has not gone out in time or has not finished in time. Lives in
// the request's frame beside the awaiter, so no timer outlives the request.
class Deadlines {
public:
    Deadlines(QNetworkReply* reply, const MapHttpLimits& limits) : reply_(reply) {
        arm(connect_, limits.connect);
        arm(total_, limits.total);
        auto sent = [this] { connect_.stop(); };
        // These are connected with the connect timer as context, so the links end when the timer
        // is destroyed with the frame.
        QObject::connect(reply, &QNetworkReply::requestSent, &connect_, sent);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &connect_, sent);
        QObject::connect(reply, &QNetworkReply::readyRead, &connect_, sent);
    }
    bool expired() const { return expired_; }

private:
    void arm(QTimer& timer, std::chrono::milliseconds after) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            // The flag makes the abort happen once even if both timers fire; the QPointer covers a
            // reply that is already deleted.
            if (!expired_ && reply_ && !reply_->isFinished()) {
                expired_ = true;
                reply_->abort();
            }
        });
        timer.start(after);
    }

    QPointer<QNetworkReply> reply_;
    bool expired_ = false;
    QTimer connect_;
    QTimer total_;
};

}  // namespace

Task<NetworkResult> mapHttpGet(QPointer<QNetworkAccessManager> network, QNetworkRequest request, MapHttpLimits limits) {
    if (network == nullptr) {
        throw Exception(QStringLiteral("No network"));
    }
    // Taken before the request so the time-out message can name the host.
    const QString host = request.url().host();
    QNetworkReply* reply = network->get(request);
    Deadlines deadlines(reply, limits);
    NetworkResult result = co_await awaitReply(reply, limits.maxReplyBytes);
    // An abort by a deadline also makes the result fail; checking expiry first reports it as a
    // time-out.
    if (deadlines.expired()) {
        throw Exception(QStringLiteral("Request timed out: ") + host);
    }
    if (!result.ok()) {
        throw Exception(result.errorText.isEmpty() ? QStringLiteral("Request failed") : result.errorText);
    }
    co_return result;
}

}  // namespace korvanta
