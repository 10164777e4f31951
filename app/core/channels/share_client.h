// ShareClient: the system share sheet through the share plug-in (channel "korvanta/share").
// "share" takes the text and an optional subject and answers how the sheet was left: the
// status "success" with the chosen target (on Linux "copy" or "email"), "dismissed", or
// "unavailable" where the platform has no sheet.
#pragma once

#include "core/channels/platform_client.h"

namespace korvanta {

struct ShareResult {
    QString status;  // "success", "dismissed", "unavailable"
    QString raw;     // the chosen target, empty when none

    bool operator==(const ShareResult&) const = default;
};

class ShareClient : public PlatformClientOn<runtime::channels::kShare> {
public:
    using PlatformClientOn::PlatformClientOn;

    // Throws PlatformException with the plug-in's code (for example "unavailable").
    Task<ShareResult> share(QString text, QString subject = {}) const;
};

}  // namespace korvanta
