// The host's permissions channel "com.korvanta/macos_permissions": the application asks here
// whether it may use the user's contacts and microphone, and asks the user when not yet known.
//
//   checkContacts / checkMicrophone     -> "granted" (authorized), "denied" (denied), or
//                                          "notDetermined" (not determined, restricted)
//   requestContacts / requestMicrophone -> false at once when restricted or denied, true at once
//                                          when authorized; otherwise the user is prompted and
//                                          the choice is stored and answered
//   openSettings                        -> shows the host's own settings of the stored answers
//                                          (the privacy pane's stand-in); true when shown
//   anything else                       -> not implemented
// Arguments are ignored. Every call gets exactly one reply, on the main thread. Requests made
// while a prompt for the same kind is showing share that prompt and its answer.
#pragma once

#include "host/permission_prompt.h"
#include "host/permission_store.h"
#include "plugins/common/channel_plugin.h"

#include <map>
#include <memory>
#include <vector>

namespace korvanta::host {

class PermissionsChannel : public plugins::ChannelPlugin {
    Q_OBJECT
public:
    PermissionsChannel(runtime::BinaryMessenger* messenger, std::unique_ptr<PermissionStore> store,
                       std::unique_ptr<PermissionPrompt> prompt, QObject* parent = nullptr);

    const PermissionStore& store() const { return *store_; }

protected:
    void handleMethodCall(const runtime::MethodCall& call, const runtime::MethodResult& result) override;

private:
    void check(PermissionKind kind, const runtime::MethodResult& result) const;
    void request(PermissionKind kind, const runtime::MethodResult& result);
    void finishRequest(PermissionKind kind, quint64 prompt, PromptAnswer answer);

    std::unique_ptr<PermissionStore> store_;
    std::unique_ptr<PermissionPrompt> prompt_;
    // The prompt showing for a kind and the replies waiting for it.
    struct PendingPrompt {
        quint64 id = 0;
        std::vector<runtime::MethodResult> replies;
    };
    std::map<PermissionKind, PendingPrompt> pending_;
    quint64 lastPromptId_ = 0;
};

}  // namespace korvanta::host
