/*
 * Formats the time between two moments as a short counted form, and makes a line of it by adding "
 * ago" unless it reads "now".
 */
#include "core/utils/time_ago.h"

namespace korvanta {

QString shortTimeAgo(const DateTime& time, const DateTime& now) {
    // The count is in microseconds: 5,400,000,000 gives 90 minutes, which becomes "1h" below.
    const qint64 minutes = (now - time).count() / 60'000'000;  // whole minutes, towards zero
    if (minutes < 1) {
        return QStringLiteral("now");
    }
    if (minutes < 60) {
        return QString::number(minutes) + QStringLiteral(" min");
    }
    const qint64 hours = minutes / 60;
    if (hours < 24) {
        return QString::number(hours) + QStringLiteral("h");
    }
    return QString::number(hours / 24) + QStringLiteral("d");
}

QString timeAgoLine(const QString& shortTimeAgo) {
    return shortTimeAgo == QLatin1String("now") ? shortTimeAgo : shortTimeAgo + QStringLiteral(" ago");
}

}  // namespace korvanta
