// One GET for the map's outside services (weather, place search, brand logos): a connect and a
// total time-out, a cap on the reply's size, and failures as exceptions. The request is aborted
// when the awaiting task is destroyed.
#pragma once

#include "platform/async/network_reply.h"
#include "platform/async/task.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>

#include <chrono>

namespace korvanta {

struct MapHttpLimits {
    std::chrono::milliseconds connect{10000};  // until the request has gone out
    std::chrono::milliseconds total{20000};    // the whole request
    qint64 maxReplyBytes = 2 * 1024 * 1024;
};

// The finished reply (status below 400). Throws Exception for no network manager, a time-out,
// a network or HTTP failure and a reply larger than the cap.
Task<NetworkResult> mapHttpGet(QPointer<QNetworkAccessManager> network, QNetworkRequest request, MapHttpLimits limits);

}  // namespace korvanta
