// The host's permissions channel.
#include "host/permissions_channel.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QtDebug>

#include <utility>

namespace korvanta::host {

// The channel name comes from runtime::channels::kPermissions. The store and the prompt are owned
// here for the channel's whole life.
PermissionsChannel::PermissionsChannel(runtime::BinaryMessenger* messenger,
                                       std::unique_ptr<PermissionStore> store,
                                       std::unique_ptr<PermissionPrompt> prompt, QObject* parent)
    : ChannelPlugin(messenger, QString::fromLatin1(runtime::channels::kPermissions), parent),
      store_(std::move(store)),
      prompt_(std::move(prompt)) {}

// Dispatch is by exact method name, and the call's arguments are never looked at.
void PermissionsChannel::handleMethodCall(const runtime::MethodCall& call,
                                          const runtime::MethodResult& result) {
    const QString& method = call.method;
    if (method == QLatin1String("requestContacts")) {
        request(PermissionKind::Contacts, result);
    } else if (method == QLatin1String("requestMicrophone")) {
        request(PermissionKind::Microphone, result);
    } else if (method == QLatin1String("checkContacts")) {
        check(PermissionKind::Contacts, result);
    } else if (method == QLatin1String("checkMicrophone")) {
        check(PermissionKind::Microphone, result);
    } else if (method == QLatin1String("openSettings")) {
        // Linux has no system pane for these answers: the host shows its own.
        result.success(prompt_->showSettings(*store_));
    } else {
        // An unknown method name gets a not-implemented reply.
        result.notImplemented();
    }
}

void PermissionsChannel::check(PermissionKind kind, const runtime::MethodResult& result) const {
    // Restricted is reported the same way as not determined. A request for it, though, is answered
    // false without a prompt.
    switch (store_->status(kind)) {
    case PermissionStatus::Authorized:
        result.success(QStringLiteral("granted"));
        return;
    case PermissionStatus::Denied:
        result.success(QStringLiteral("denied"));
        return;
    case PermissionStatus::NotDetermined:
    case PermissionStatus::Restricted:
        break;
    }
    result.success(QStringLiteral("notDetermined"));
}

void PermissionsChannel::request(PermissionKind kind, const runtime::MethodResult& result) {
    switch (store_->status(kind)) {
    case PermissionStatus::Restricted:
    case PermissionStatus::Denied:
        result.success(false);
        return;
    case PermissionStatus::Authorized:
        result.success(true);
        return;
    case PermissionStatus::NotDetermined:
        break;
    }
    // A second request for a kind whose prompt is still open joins it. For example, two
    // requestMicrophone calls share one dialog, and both get the same bool.
    if (const auto it = pending_.find(kind); it != pending_.end()) {
        it->second.replies.push_back(result);  // the prompt already showing answers this too
        return;
    }
    // Each prompt gets a new id, so an answer from an earlier prompt can be told apart from one
    // for the prompt now pending for the same kind.
    const quint64 id = ++lastPromptId_;
    pending_[kind] = PendingPrompt{id, {result}};
    // The QPointer lets a queued answer that arrives after the channel is deleted do nothing.
    QPointer<PermissionsChannel> self(this);
    prompt_->ask(kind, [self, kind, id](PromptAnswer answer) {
        // The prompt may answer from any thread; the reply always goes out on the main thread,
        // on a later turn of its event loop.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, kind, id, answer] {
                if (self) {
                    self->finishRequest(kind, id, answer);
                }
            },
            Qt::QueuedConnection);
    });
}

void PermissionsChannel::finishRequest(PermissionKind kind, quint64 prompt,
                                       PromptAnswer answer) {
    const auto it = pending_.find(kind);
    // For example, prompt 1 has been answered and prompt 2 is now pending for the same kind. A
    // late answer carrying id 1 does not match 2 and is dropped.
    if (it == pending_.end() || it->second.id != prompt) {
        return;  // a repeated answer from a prompt that was already answered
    }
    // The replies are moved out and the entry erased before any reply goes out. A request arriving
    // afterwards starts a new prompt instead of joining this finished one.
    std::vector<runtime::MethodResult> waiting = std::move(it->second.replies);
    pending_.erase(it);
    // Dismissed replies false but is not stored, so the next request for that kind prompts again.
    const bool granted = answer == PromptAnswer::Allow;
    if (answer != PromptAnswer::Dismissed) {
        const PermissionStatus status =
            granted ? PermissionStatus::Authorized : PermissionStatus::Denied;
        // When storing fails, the waiting calls still get the user's answer; the failure is only
        // logged.
        if (!store_->setStatus(kind, status)) {
            qWarning().noquote()
                << QStringLiteral("The %1 decision could not be stored; it will be asked again")
                       .arg(permissionKindName(kind));
        }
    }
    for (const runtime::MethodResult& result : waiting) {
        result.success(granted);
    }
}

}  // namespace korvanta::host
