/*
 * The default platform creates a fresh channel client for each call. For links, sharing and
 * contact permission it turns any std::exception into false, so callers only branch on the result.
 * The two picker calls let exceptions through, so a caller can react to PlatformException codes.
 */
#include "features/road/presentation/services/road_platform.h"

#include "core/channels/platform_exception.h"
#include "core/channels/share_sheet.h"
#include "core/channels/url_launcher.h"

namespace korvanta {

Task<bool> RoadPlatform::canOpen(QString url) {
    const UrlLauncher launcher;  // lives in the frame while the call runs
    try {
        co_return co_await launcher.canLaunch(url);
    } catch (const std::exception&) {
        co_return false;
    }
}

Task<bool> RoadPlatform::open(QString url) {
    const UrlLauncher launcher;
    try {
        co_return co_await launcher.launch(url);
    } catch (const std::exception&) {
        co_return false;
    }
}

Task<bool> RoadPlatform::share(QString text, QString subject) {
    const ShareSheet sheet;
    try {
        co_await sheet.share(text, subject);
        // share returns no result of its own, so finishing without an exception counts as success.
        co_return true;
    } catch (const std::exception&) {
        co_return false;
    }
}

Task<bool> RoadPlatform::requestContactsAccess() {
    const ContactPicker picker;
    try {
        co_return co_await picker.requestPermission();
    } catch (const std::exception&) {
        co_return false;
    }
}

Task<std::optional<QString>> RoadPlatform::pickContact() {
    const ContactPicker picker;
    co_return co_await picker.openPicker();
}

Task<std::optional<PickedContact>> RoadPlatform::contact(QString id) {
    const ContactPicker picker;
    co_return co_await picker.getContact(id);
}

Task<void> openRoadLink(std::shared_ptr<RoadPlatform> platform, QString url) {
    // A null platform makes the call a no-op.
    if (platform) {
        co_await platform->open(url);
    }
}

// The container calls this factory to build the instance that readers of the provider share.
const Provider<std::shared_ptr<RoadPlatform>> roadPlatformProvider(
    [](Ref&) { return std::make_shared<RoadPlatform>(); });

}  // namespace korvanta
