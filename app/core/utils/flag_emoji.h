// The flag of a country code, as the chat list, the feed's cards and its station picker show it.
#pragma once

#include <QString>

#include <optional>

namespace korvanta {

// A code of exactly two characters (after trimming and upper-casing) becomes its two
// regional-indicator symbols (each character's code + 127397, letters or not); anything else is
// "🌍".
QString flagEmoji(const std::optional<QString>& countryCode);

}  // namespace korvanta
