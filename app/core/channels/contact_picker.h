// ContactPicker: picks one contact through the contact-picker plug-in (channel
// "korvanta/contact_picker"); on the desktop the user chooses a vCard file.
#pragma once

#include "core/channels/platform_client.h"

namespace korvanta {

struct PickedContact {
    QString id;
    QString displayName;
    QStringList phones;
};

class ContactPicker : public PlatformClientOn<runtime::channels::kContactPicker> {
public:
    // The error code of a chosen file that is not a contact card.
    static constexpr const auto& kBadVCardCode = runtime::codes::kBadVCard;

    using PlatformClientOn::PlatformClientOn;

    Task<bool> requestPermission() const;
    // The chosen contact's id, or std::nullopt when the user cancelled.
    Task<std::optional<QString>> openPicker() const;
    // The contact with that id, or std::nullopt when there is none.
    Task<std::optional<PickedContact>> getContact(QString id) const;
};

}  // namespace korvanta
