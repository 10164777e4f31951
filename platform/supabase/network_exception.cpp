/*
 * Passes the message, and a description naming both message and service, to the base exception,
 * and keeps the service for service().
 */
#include "platform/supabase/network_exception.h"

namespace korvanta::platform::supabase {

NetworkException::NetworkException(QString message, QString service)
    : korvanta::Exception(message, QStringLiteral("NetworkException(message: %1, service: %2)")
                                       .arg(message, service)),
      service_(std::move(service)) {}

} // namespace korvanta::platform::supabase
