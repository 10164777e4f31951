// PreferencesStore: the application's small key-value store of texts and text lists, kept by
// the preferences plug-in (channel "korvanta/preferences") in one file per user.
//
// A value of the other kind under a key reads as absent. A write that the plug-in cannot save
// throws PlatformException("write-failed") and changes nothing; a missing key throws
// PlatformException("bad-args").
#pragma once

#include "core/channels/platform_client.h"

namespace korvanta {

class PreferencesStore : public PlatformClientOn<runtime::channels::kPreferences> {
public:
    using PlatformClientOn::PlatformClientOn;

    Task<std::optional<QString>> getString(QString key) const;
    Task<bool> setString(QString key, QString value) const;
    Task<std::optional<QStringList>> getStringList(QString key) const;
    Task<bool> setStringList(QString key, QStringList value) const;
    Task<bool> remove(QString key) const;
    // Every text and text-list entry.
    Task<QVariantMap> getAll() const;
    Task<bool> clear() const;
};

}  // namespace korvanta
