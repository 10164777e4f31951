// Plug-in on the channel "korvanta/url_launcher": opens addresses outside the application.
//
// Methods (arguments are a map {"url": text}):
//   canLaunch -> true when launch would hand the address to a handler: a scheme the plug-in
//                opens and a desktop application registered for it
//   launch    -> true when the address was handed to a handler
// Only well-formed absolute addresses are accepted; anything else answers the error
// "invalid-url". Web (http, https, with a host), mail, phone, text-message and geo addresses go
// to the desktop's default handler. Addresses of the form
// "x-apple.systempreferences:...Privacy_<Pane>" (the application's way of asking for the
// privacy settings) open the desktop's settings program on its privacy/permission page when
// one is installed, and answer false otherwise. Every other scheme answers false (local files
// and custom schemes are not opened on request of the channel).
#pragma once

#include "plugins/common/channel_plugin.h"
#include "plugins/url_launcher/url_opener.h"
#include "runtime/plugin_registry.h"

#include <QUrl>

#include <memory>
#include <optional>

namespace korvanta::plugins {

class UrlLauncherPlugin : public ChannelPlugin {
    Q_OBJECT
public:
    static constexpr char kInvalidUrlCode[] = "invalid-url";
    static constexpr int kMaxUrlLength = 32 * 1024;

    // A settings program and the arguments that open the requested page.
    struct SettingsCommand {
        QString program;
        QStringList arguments;
    };

    static void registerWith(runtime::PluginRegistrar* registrar);

    UrlLauncherPlugin(runtime::BinaryMessenger* messenger, std::unique_ptr<UrlOpener> opener,
                      QObject* parent = nullptr);

    // The pane name of a privacy-settings address ("Microphone" for "...?Privacy_Microphone"),
    // or std::nullopt when `url` is not one.
    static std::optional<QString> privacyPane(const QUrl& url);
    // The installed settings program that shows `pane`, or std::nullopt when none is installed.
    std::optional<SettingsCommand> settingsCommandFor(const QString& pane) const;

protected:
    void handleMethodCall(const runtime::MethodCall& call,
                          const runtime::MethodResult& result) override;

private:
    static bool isDesktopHandled(const QUrl& url);

    std::unique_ptr<UrlOpener> opener_;
};

}  // namespace korvanta::plugins
