// What the road screens need of the platform: opening links in other applications, the
// system's share sheet, and the contact picker. One object from the container, so tests put a
// recording stand-in in its place.
#pragma once

#include "core/channels/contact_picker.h"
#include "platform/async/task.h"
#include "platform/state/state.h"

#include <QString>

#include <memory>
#include <optional>

namespace korvanta {

class RoadPlatform {
public:
    virtual ~RoadPlatform() = default;

    // Whether an application would take the link (false on any failure).
    virtual Task<bool> canOpen(QString url);
    // Opens the link in another application; false when none took it or it failed.
    virtual Task<bool> open(QString url);
    // Hands the text to the system's share sheet; false when the platform has none, so the
    // caller shows its own.
    virtual Task<bool> share(QString text, QString subject);
    virtual Task<bool> requestContactsAccess();
    // The chosen contact's id, or none when cancelled. A chosen file that is not a contact
    // throws PlatformException("bad-vcard") with a message for the user.
    virtual Task<std::optional<QString>> pickContact();
    virtual Task<std::optional<PickedContact>> contact(QString id);
};

// Opens the link and ignores the answer (a link nobody takes shows nothing).
Task<void> openRoadLink(std::shared_ptr<RoadPlatform> platform, QString url);

// The platform of the run: the channel clients on the runtime's messenger.
extern const Provider<std::shared_ptr<RoadPlatform>> roadPlatformProvider;

}  // namespace korvanta
