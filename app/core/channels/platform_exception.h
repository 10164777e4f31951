// PlatformException: the failure a platform channel call answers with. The host side's error
// replies (code, message, details) become one, and so does a call nobody implements (code
// "unimplemented"). Callers branch on code(); the text form is
// "PlatformException(code, message, details)".
#pragma once

#include "platform/core/exception.h"

#include <QString>
#include <QVariant>

namespace korvanta {

class PlatformException : public Exception {
public:
    // The code of a call that no plug-in answers (no handler, unknown method, no messenger).
    static constexpr char kUnimplementedCode[] = "unimplemented";

    explicit PlatformException(QString code, QString message = {}, QVariant details = {});

    const QString& code() const noexcept { return code_; }
    const QVariant& details() const noexcept { return details_; }

    // The details as the text form shows them: null as "null", texts bare, numbers and
    // booleans as written, lists and maps as compact JSON.
    static QString detailsText(const QVariant& details);

private:
    QString code_;
    QVariant details_;
};

}  // namespace korvanta
