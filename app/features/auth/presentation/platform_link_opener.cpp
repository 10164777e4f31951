// The default opener of outside links: the platform's URL launcher.
#include "core/channels/url_launcher.h"
#include "features/auth/presentation/auth_flow.h"

namespace korvanta::auth_flow {

namespace {

Task<bool> launchThroughPlatform(QString url) {
    const UrlLauncher launcher;  // lives in the frame while the call runs
    co_return co_await launcher.launch(url);
}

}  // namespace

LinkOpener platformLinkOpener() {
    return &launchThroughPlatform;
}

}  // namespace korvanta::auth_flow
