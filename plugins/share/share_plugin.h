// Plug-in on the channel "korvanta/share": the share sheet. Linux has no system share sheet, so
// the plug-in shows its own inside the application's window, offering "copy to clipboard" and
// "send by e-mail" (a mailto: address with the subject and the text as body), and answers as a
// share sheet does: {"status": "success", "raw": "copy" | "email"} or {"status": "dismissed"}.
// Without a window it answers "unavailable".
#pragma once

#include "plugins/common/channel_plugin.h"
#include "plugins/share/share_sheet.h"
#include "runtime/plugin_registry.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

namespace korvanta::plugins {

class SharePlugin : public ChannelPlugin {
    Q_OBJECT
public:
    static constexpr char kDisplayName[] = "Share";
    using MailOpener = std::function<bool(const QUrl& mail)>;

    static void registerWith(runtime::PluginRegistrar* registrar);
    // `view` is the application's view (the sheet covers its window); `sheet` and `openMail`
    // default to the real ones.
    explicit SharePlugin(runtime::BinaryMessenger* messenger, QWidget* view = nullptr,
                         std::unique_ptr<ShareSheet> sheet = nullptr, MailOpener openMail = {},
                         QObject* parent = nullptr);

    // "mailto:?subject=<subject>&body=<text>", both encoded as URI components.
    static QUrl mailUrl(const QString& subject, const QString& text);

protected:
    void handleMethodCall(const runtime::MethodCall& call,
                          const runtime::MethodResult& result) override;

private:
    QWidget* window() const;

    QPointer<QWidget> view_;
    std::unique_ptr<ShareSheet> sheet_;
    MailOpener openMail_;
};

}  // namespace korvanta::plugins
