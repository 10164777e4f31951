// Percent-encoding of one URI component, for the links the map and the road features hand to
// other applications and web maps.
#pragma once

#include <QString>

namespace korvanta {

// Percent-encodes text as one URI component: everything but ASCII letters, digits and
// - _ . ! ~ * ' ( ) becomes the escapes of its UTF-8 bytes (a blank is "%20").
QString encodeUriComponent(const QString& text);

}  // namespace korvanta
