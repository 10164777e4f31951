// Plug-in on the channel "korvanta/url_launcher".
#include "plugins/url_launcher/url_launcher_plugin.h"

#include "plugins/common/plugin_replies.h"

#include <QRegularExpression>

#include <utility>

namespace korvanta::plugins {

namespace {

// Compared without regard to case in privacyPane.
constexpr char kPrivacyScheme[] = "x-apple.systempreferences";

// The settings programs we know, in order of preference. The page argument comes from this
// table only; nothing from the address reaches the command line.
struct KnownSettingsProgram {
    const char* program;
    // Turns a pane name into the program's arguments, so only fixed strings from this file are
    // passed.
    QStringList (*arguments)(const QString& pane);
};

// Three pane names have a page of their own; any other name yields no arguments.
QStringList gnomeArguments(const QString& pane) {
    if (pane == QLatin1String("Microphone")) {
        return {QStringLiteral("microphone")};
    }
    if (pane == QLatin1String("Camera")) {
        return {QStringLiteral("camera")};
    }
    if (pane == QLatin1String("LocationServices")) {
        return {QStringLiteral("location")};
    }
    // No page of its own (contacts, for one): the settings program opens on its start page.
    return {};
}

QStringList noArguments(const QString& /*pane*/) {
    return {};
}

// Searched in this order and the first installed one wins, so gnome-control-center is used when
// several are installed.
const KnownSettingsProgram kSettingsPrograms[] = {
    {"gnome-control-center", &gnomeArguments},
    {"systemsettings", &noArguments},
    {"systemsettings5", &noArguments},
};

}  // namespace

void UrlLauncherPlugin::registerWith(runtime::PluginRegistrar* registrar) {
    registrar->addOwnedObject(
        new UrlLauncherPlugin(registrar->messenger(), std::make_unique<DesktopUrlOpener>()));
}

UrlLauncherPlugin::UrlLauncherPlugin(runtime::BinaryMessenger* messenger,
                                     std::unique_ptr<UrlOpener> opener, QObject* parent)
    : ChannelPlugin(messenger, QString::fromLatin1(runtime::channels::kUrlLauncher), parent),
      opener_(std::move(opener)) {}

std::optional<QString> UrlLauncherPlugin::privacyPane(const QUrl& url) {
    if (url.scheme().compare(QLatin1String(kPrivacyScheme), Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    // Searched anywhere in the encoded address:
    // "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone" gives
    // "Microphone". Only letters are captured, so "Privacy_Camera2" gives "Camera".
    static const QRegularExpression pattern(QStringLiteral("Privacy_([A-Za-z]+)"));
    const QRegularExpressionMatch match = pattern.match(url.toString(QUrl::FullyEncoded));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1);
}

std::optional<UrlLauncherPlugin::SettingsCommand> UrlLauncherPlugin::settingsCommandFor(
    const QString& pane) const {
    for (const KnownSettingsProgram& known : kSettingsPrograms) {
        // The pane does not affect which program is chosen; it only shapes that program's
        // arguments.
        const QString path = opener_->findExecutable(QString::fromLatin1(known.program));
        if (!path.isEmpty()) {
            return SettingsCommand{path, known.arguments(pane)};
        }
    }
    return std::nullopt;
}

bool UrlLauncherPlugin::isDesktopHandled(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        // A web address needs a host, so "https:example" answers false.
        return !url.host().isEmpty();
    }
    return scheme == QLatin1String("mailto") || scheme == QLatin1String("tel") ||
           scheme == QLatin1String("sms") || scheme == QLatin1String("geo");
}

void UrlLauncherPlugin::handleMethodCall(const runtime::MethodCall& call,
                                         const runtime::MethodResult& result) {
    const bool launch = call.method == QLatin1String("launch");
    if (!launch && call.method != QLatin1String("canLaunch")) {
        result.notImplemented();
        return;
    }
    const std::optional<QString> text = stringArgument(call.arguments, QStringLiteral("url"));
    // An empty text, a missing key or more than 32768 characters all answer "invalid-url".
    if (!text || text->isEmpty() || text->size() > kMaxUrlLength) {
        result.error(QString::fromLatin1(kInvalidUrlCode),
                     QStringLiteral("A text \"url\" of at most %1 characters is required")
                         .arg(kMaxUrlLength));
        return;
    }
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.scheme().isEmpty()) {
        result.error(QString::fromLatin1(kInvalidUrlCode),
                     QStringLiteral("Not a well-formed address: ") + *text);
        return;
    }

    // Privacy addresses are handled before the scheme list; canLaunch only checks that a settings
    // program is installed.
    if (const auto pane = privacyPane(url)) {
        const auto command = settingsCommandFor(*pane);
        if (!command) {
            result.success(false);
        } else if (!launch) {
            result.success(true);
        } else {
            result.success(opener_->startDetached(command->program, command->arguments));
        }
        return;
    }
    // Other schemes answer false rather than an error.
    if (!isDesktopHandled(url)) {
        result.success(false);
        return;
    }
    // canLaunch asks for a registered handler of the lowercased scheme, while launch hands the
    // address straight to the desktop.
    result.success(launch ? opener_->openUrl(url) : opener_->hasSchemeHandler(url.scheme().toLower()));
}

}  // namespace korvanta::plugins
