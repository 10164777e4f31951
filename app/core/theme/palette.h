// The palette's named colours, each written once. The theme (app_theme.cpp) builds its roles from
// them, the named looks (looks.cpp) their style sheets, and painted views read them by name.
#pragma once

#include <QColor>
#include <QString>

namespace korvanta::palette {

inline constexpr QRgb primary = 0xFFFF6200;        // the orange accent
inline constexpr QRgb primaryDeep = 0xFFCC4E00;    // the accent pressed or in a container
inline constexpr QRgb success = 0xFF4CAF50;        // green: available, online, done
inline constexpr QRgb warning = 0xFFFFC107;        // amber: a queue, a caution
inline constexpr QRgb error = 0xFFF44336;          // red: empty, failed, destructive
inline constexpr QRgb info = 0xFF2196F3;           // blue: a note, a link
inline constexpr QRgb background = 0xFF121212;     // the screens' ground
inline constexpr QRgb night = 0xFF0D0D0D;          // the darkest ground (sign-in pages)
inline constexpr QRgb surface = 0xFF1A1A1A;        // bars and sheets
inline constexpr QRgb card = 0xFF1E1E1E;           // cards
inline constexpr QRgb input = 0xFF242424;          // fields, chips, raised tiles
inline constexpr QRgb outline = 0xFF2C2C2C;        // dividers and outlines
inline constexpr QRgb secondaryText = 0xFFB0B0B0;  // subtitles
inline constexpr QRgb mutedText = 0xFF757575;      // hints, idle icons
inline constexpr QRgb neutral = 0xFF9E9E9E;        // offline dots, unknown states
inline constexpr QRgb white = 0xFFFFFFFF;
inline constexpr QRgb hoverTint = 0x22FFFFFF;      // white over a hovered or focused flat control
inline constexpr QRgb gold = 0xFFFFD700;           // the top badge, a business, a first place
inline constexpr QRgb contributor = 0xFF03A9F4;    // light blue: the contributor's badge
inline constexpr QRgb novice = 0xFF8BC34A;         // light green: a newcomer's badge

// The colour with the alpha `alpha` (0..255), exactly: a named colour laid thinly over a ground.
constexpr QRgb withAlpha(QRgb colour, int alpha) { return (QRgb(alpha & 0xFF) << 24) | (colour & 0x00FFFFFFu); }

// The colour at `opacity` (0..1).
QColor withOpacity(QRgb colour, double opacity);
// "rgba(r,g,b,opacity)" for style sheets; `opacity` is written as given (two decimals at most).
QString cssRgba(QRgb colour, double opacity);
// "#aarrggbb" for style sheets, the alpha included.
QString css(QRgb colour);

}  // namespace korvanta::palette
