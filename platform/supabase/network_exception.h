// NetworkException: a backend request that got no HTTP answer (no connection, time-out,
// aborted, reply too large). "NetworkException(message: m, service: s)".
#pragma once

#include "platform/core/exception.h"

namespace korvanta::platform::supabase {

class NetworkException : public korvanta::Exception {
public:
    NetworkException(QString message, QString service);

    const QString& service() const noexcept { return service_; }

private:
    QString service_;
};

} // namespace korvanta::platform::supabase
