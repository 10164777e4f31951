/*
 * Applies the numbered rules of app_redirect.h as a chain of early returns, so the first rule that
 * matches decides; a signed-in user's home is "/map", or "/eula" while the terms are not accepted.
 */
#include "routing/app_redirect.h"

#include "shared/navigation/app_routes.h"

namespace korvanta {

std::optional<QString> appRedirect(const QString& path, bool signedIn, bool termsAccepted) {
    const QString signedInHome = termsAccepted ? AppRoutes::map : AppRoutes::eula;
    if (path == AppRoutes::carplay) {
        return AppRoutes::map;
    }
    if (path.isEmpty() || path == QStringLiteral("/") || !path.startsWith(u'/') || path == AppRoutes::miniapp) {
        return signedIn ? signedInHome : AppRoutes::welcome;
    }
    const bool signInPage = path == AppRoutes::welcome || path == AppRoutes::login || path == AppRoutes::otp;
    if (!signedIn) {
        return signInPage ? std::nullopt : std::optional<QString>(AppRoutes::welcome);
    }
    // "/otp" stays open to a signed-in user; the terms check below skips it as well, so it passes
    // unchanged.
    if (signInPage && path != AppRoutes::otp) {
        return signedInHome;
    }
    if (!termsAccepted && !signInPage && path != AppRoutes::eula) {
        return AppRoutes::eula;
    }
    return std::nullopt;
}

}  // namespace korvanta
