// UrlLauncher: opens addresses in other applications through the URL-launcher plug-in
// (channel "korvanta/url_launcher"): web pages, mail, phone and text-message addresses, map
// links, and the system's privacy settings (privacySettingsUrl()).
//
// A malformed address throws PlatformException("invalid-url"); an address no handler takes
// answers false.
#pragma once

#include "core/channels/platform_client.h"

namespace korvanta {

class UrlLauncher : public PlatformClientOn<runtime::channels::kUrlLauncher> {
public:
    // The application's address of a privacy-settings pane; append the pane's name
    // ("LocationServices", "Camera", "Contacts", "Microphone", "Bluetooth").
    static constexpr char kPrivacySettingsPrefix[] =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_";

    using PlatformClientOn::PlatformClientOn;

    static QString privacySettingsUrl(const QString& pane);

    // Whether launch() would hand the address to a handler.
    Task<bool> canLaunch(QString url) const;
    // Opens the address in the application that handles it (always a separate application
    // on the desktop); true when a handler took it.
    Task<bool> launch(QString url) const;
};

}  // namespace korvanta
