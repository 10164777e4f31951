// How long ago a moment was, in the short counted forms the feed's cards and the notifications
// show.
#pragma once

#include "platform/core/date_time.h"

#include <QString>

namespace korvanta {

// "now" below one minute (and for moments in the future), then "<n> min", "<n>h", "<n>d", each
// in whole units rounded down.
QString shortTimeAgo(const DateTime& time, const DateTime& now);

// A line of that text: the counted forms followed by " ago", "now" alone.
QString timeAgoLine(const QString& shortTimeAgo);

}  // namespace korvanta
