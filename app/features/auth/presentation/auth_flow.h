// What the sign-in pages share beside their views: the location of the one-time-code page,
// the text a page shows for a failure, the current interface language, the opener of outside
// links and the box keys the pages write.
#pragma once

#include "platform/async/task.h"

#include <QString>

#include <exception>
#include <functional>

namespace korvanta::auth_flow {

// Route locations the sign-in pages move to.
inline const QString kWelcomeLocation = QStringLiteral("/welcome");
inline const QString kLoginLocation = QStringLiteral("/login");
inline const QString kOtpLocation = QStringLiteral("/otp");
inline const QString kEulaLocation = QStringLiteral("/eula");
inline const QString kMapLocation = QStringLiteral("/map");

// Box "settings" and the keys the sign-in pages write.

// "/otp?email=..&maskedEmail=..&verificationType=..&method=email", every value encoded as a
// query component (so "+" and "@" survive the round trip).
QString otpVerificationLocation(const QString& email, const QString& maskedEmail,
                                const QString& verificationType);

// The text a sign-in page shows for a failure text: the first "Exception: " removed, trimmed,
// and translated when it is a key beginning with "auth.".
QString displayErrorText(const QString& failureText);
QString displayError(std::exception_ptr failure);

// The language code of the interface ("ru").
QString currentLocaleCode();

// Opens an address outside the application; answers whether a handler took it.
using LinkOpener = std::function<Task<bool>(QString url)>;
// The platform URL launcher (channel "korvanta/url_launcher", method "launch").
LinkOpener platformLinkOpener();

// Opens url with opener and answers whether it was opened: without an opener it was not, and a
// failing opener is logged and counts as not opened (the page then says where the page is).
Task<bool> openLink(LinkOpener opener, QString url);

}  // namespace korvanta::auth_flow
