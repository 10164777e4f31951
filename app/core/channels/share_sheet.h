// ShareSheet: hands a text to the system's share sheet (channel "korvanta/share"). The desktop
// has none: the plug-in answers "unavailable" and callers show their own in-window sharing.
#pragma once

#include "core/channels/platform_client.h"

namespace korvanta {

class ShareSheet : public PlatformClientOn<runtime::channels::kShare> {
public:
    using PlatformClientOn::PlatformClientOn;

    // Shows the sheet with the text and subject. Throws PlatformException ("unavailable" on
    // the desktop).
    Task<void> share(QString text, QString subject) const;
};

}  // namespace korvanta
