// The global redirect run before every move: it keeps signed-out users on the sign-in pages
// and signed-in users who have not accepted the terms on the terms page. A pure function of
// the requested path and the two facts, so that every case can be tested as a table.
#pragma once

#include <QString>

#include <optional>

namespace korvanta {

// The location to go to instead of `path` (the requested location without its query), or
// nothing to let the move go ahead. In this order:
//   1. "/carplay" -> "/map".
//   2. "" or "/", a path not beginning with "/", or "/miniapp" -> "/welcome" when signed out,
//      else "/map" when the terms are accepted and "/eula" when not.
//   3. The sign-in pages are "/welcome", "/login" and "/otp" (compared exactly).
//   4. Signed out, not a sign-in page -> "/welcome".
//   5. Signed in, "/welcome" or "/login" -> "/map" when accepted, else "/eula".
//   6. Signed in, terms not accepted, neither "/eula" nor a sign-in page -> "/eula".
//   7. Otherwise no change.
std::optional<QString> appRedirect(const QString& path, bool signedIn, bool termsAccepted);

}  // namespace korvanta
