// AppSettingsStore: the values the application itself keeps under fixed box keys (terms
// accepted, preferred locale, and the screens' settings), typed, over the box store the
// container serves. Each key is spelled once, as a SettingKey beside the code that owns it.
//   get  reads an already open box; the key's default when the box is not open, the key is
//        absent, the value is null or of another kind. Never opens, never throws.
//   getOfKind  the same, except that a value of another kind answers std::nullopt.
//   put  opens the box when needed and writes; a failure is logged and swallowed.
//   putOrFail  the same, except that a failure reaches the caller (for a write the user waits
//        on and must hear about).
#pragma once

#include "platform/async/task.h"
#include "platform/boxes/box_helper.h"
#include "platform/boxes/box_store.h"
#include "platform/state/provider.h"

#include <QString>

#include <memory>
#include <optional>

namespace korvanta {

template <typename T>
struct SettingKey {
    QString box;
    QString key;
    T defaultValue{};
};

class AppSettingsStore {
public:
    // `store` may be null (no box store: every get answers its default, every put is a no-op).
    explicit AppSettingsStore(platform::boxes::BoxStore* store) : store_(store) {}

    // Whether the box is open now (get answers defaults for a box that is not).
    bool isBoxOpen(const QString& box) const noexcept { return store_ && store_->isOpen(box); }

    template <typename T>
    T get(const SettingKey<T>& key) const noexcept {
        try {
            std::optional<platform::boxes::BoxValue> stored =
                platform::boxes::BoxHelper::storedValueIn(store_, key.box, key.key);
            if (stored && !stored->isNull()) {
                if (std::optional<T> typed = stored->template as<T>()) {
                    return std::move(*typed);
                }
            }
        } catch (...) {
        }
        return key.defaultValue;
    }

    // Like get, but a value of another kind answers std::nullopt instead of the default, for
    // readers that stop at such a value.
    template <typename T>
    std::optional<T> getOfKind(const SettingKey<T>& key) const noexcept {
        try {
            std::optional<platform::boxes::BoxValue> stored =
                platform::boxes::BoxHelper::storedValueIn(store_, key.box, key.key);
            if (!stored || stored->isNull()) {
                return key.defaultValue;
            }
            return stored->template as<T>();
        } catch (...) {
            return std::nullopt;
        }
    }

    template <typename T>
    Task<void> put(const SettingKey<T>& key, T value) {
        return platform::boxes::BoxHelper::putIn(store_, key.box, key.key,
                                                 platform::boxes::BoxValue(std::move(value)));
    }

    // Failures (no box store, a box another process holds, a file that cannot be written)
    // reach the caller.
    template <typename T>
    Task<void> putOrFail(const SettingKey<T>& key, T value) {
        if (!store_) {
            throw StateError(QStringLiteral("The box store is not set up"));
        }
        std::shared_ptr<platform::boxes::Box> box = co_await store_->open(key.box);
        box->put(key.key, platform::boxes::BoxValue(std::move(value)));
    }

private:
    platform::boxes::BoxStore* store_;
};

namespace settings_keys {

// Whether the terms of use were accepted (absent: not accepted).
inline const SettingKey<bool> eulaAccepted{QStringLiteral("settings"), QStringLiteral("eula_accepted"), false};
// The locale code chosen at sign-in.
inline const SettingKey<QString> preferredLocale{QStringLiteral("settings"),
                                                 QStringLiteral("preferred_locale"), QString()};

}  // namespace settings_keys

// The settings store over the container's box store (none: a store that keeps nothing).
extern const platform::state::Provider<std::shared_ptr<AppSettingsStore>> appSettingsStoreProvider;

}  // namespace korvanta
