// Plug-in on the channel "korvanta/share": the share sheet inside the window.
#include "plugins/share/share_plugin.h"

#include "plugins/common/plugin_replies.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QVariantMap>

namespace korvanta::plugins {

// The registrar's view is passed so the sheet covers the window that holds it; the sheet and the
// mail opener take their defaults.
void SharePlugin::registerWith(runtime::PluginRegistrar* registrar) {
    registrar->addOwnedObject(new SharePlugin(registrar->messenger(), registrar->view()));
}

// A null sheet becomes an OverlayShareSheet and an empty opener becomes QDesktopServices::openUrl,
// so tests can supply either one.
SharePlugin::SharePlugin(runtime::BinaryMessenger* messenger, QWidget* view, std::unique_ptr<ShareSheet> sheet,
                         MailOpener openMail, QObject* parent)
    : ChannelPlugin(messenger, QString::fromLatin1(runtime::channels::kShare), parent),
      view_(view),
      sheet_(sheet ? std::move(sheet) : std::make_unique<OverlayShareSheet>()),
      openMail_(openMail ? std::move(openMail) : MailOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); })) {}

// Both parts are percent-encoded, and the subject goes first only when it is non-empty; subject
// "Hi there" with text "a&b" gives mailto:?subject=Hi%20there&body=a%26b.
QUrl SharePlugin::mailUrl(const QString& subject, const QString& text) {
    QString query = QStringLiteral("body=") + QString::fromLatin1(QUrl::toPercentEncoding(text));
    if (!subject.isEmpty()) {
        query = QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)) + QLatin1Char('&') + query;
    }
    return QUrl(QStringLiteral("mailto:?") + query, QUrl::StrictMode);
}

// view_ is a QPointer, so a destroyed view reads as null and the active window is tried instead;
// null here means there is no window at all.
QWidget* SharePlugin::window() const {
    if (view_) return view_->window();
    if (QWidget* active = QApplication::activeWindow()) return active;
    return nullptr;
}

void SharePlugin::handleMethodCall(const runtime::MethodCall& call, const runtime::MethodResult& result) {
    if (call.method != QLatin1String("share")) {
        result.notImplemented();
        return;
    }
    const QVariantMap arguments = call.arguments.toMap();
    const QVariant textValue = arguments.value(QStringLiteral("text"));
    // Only a real string passes; a number, a null or a missing "text" answers bad-args, while
    // "subject" is never checked and is simply read through toString.
    if (textValue.typeId() != QMetaType::QString) {
        replyBadArguments(result, QStringLiteral("share needs a text"));
        return;
    }
    QWidget* target = window();
    if (!target) {
        replyUnavailable(result, QString::fromLatin1(kDisplayName));
        return;
    }
    const ShareRequest request{textValue.toString(), arguments.value(QStringLiteral("subject")).toString()};
    // The callback can run after the plug-in is gone, e.g. when the layer is destroyed with its
    // window, so it holds a QPointer and opens mail only while the plug-in lives; result and
    // request are captured by value.
    QPointer<SharePlugin> self(this);
    sheet_->show(target, request, [self, request, result](const QString& choice) {
        if (choice == QLatin1String("copy")) {
            if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(request.text);
        } else if (choice == QLatin1String("email") && self) {
            self->openMail_(mailUrl(request.subject, request.text));
        }
        // An empty choice means dismissed; "raw" carries the choice itself, so it is empty in that
        // case.
        const QString status = choice.isEmpty() ? QStringLiteral("dismissed") : QStringLiteral("success");
        result.success(QVariantMap{{QStringLiteral("status"), status}, {QStringLiteral("raw"), choice}});
    });
}

}  // namespace korvanta::plugins
