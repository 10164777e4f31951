// QSettings-backed locale storage.
#include "platform/i18n/locale_storage.h"

#include <QSettings>

namespace korvanta::platform::i18n {

// A missing key and a stored empty string both read as no saved locale, so saving "" has the same
// effect as clearing.
std::optional<QString> SettingsLocaleStorage::loadLocale() {
    const QVariant value = QSettings().value(key_);
    if (!value.isValid() || value.toString().isEmpty()) {
        return std::nullopt;
    }
    return value.toString();
}

void SettingsLocaleStorage::saveLocale(const QString& code) {
    // Each call opens a default QSettings, which takes its scope from the application's
    // organization and name.
    QSettings().setValue(key_, code);
}

void SettingsLocaleStorage::clearLocale() {
    QSettings().remove(key_);
}

} // namespace korvanta::platform::i18n
