// Sample roadside places and parts stores, and the application's Russian texts for a scope:
// header-only, for the road tests and the screen gallery alike.
#pragma once

#include "features/road/data/road_repository.h"
#include "platform/i18n/translation_loader.h"
#include "platform/i18n/translator.h"

#include <memory>
#include <optional>
#include <utility>

namespace korvanta::testing {

// The application's Russian texts for as long as it lives, so messages read as the user sees them.
class ScopedRussianTexts {
public:
    ScopedRussianTexts()
        : translator_(config(), std::make_shared<platform::i18n::JsonTranslationLoader>()) {
        translator_.initialize();
        platform::i18n::Translator::setCurrent(&translator_);
    }
    ~ScopedRussianTexts() { platform::i18n::Translator::setCurrent(nullptr); }

private:
    static platform::i18n::TranslatorConfig config() {
        platform::i18n::TranslatorConfig c;
        c.saveLocale = false;
        return c;
    }
    platform::i18n::Translator translator_;
};

inline RoadsidePoi samplePlace(QString id, QString kind, QString name, double meters = 500, double latitude = 55.70,
                               double longitude = 37.60) {
    RoadsidePoi place;
    place.id = std::move(id);
    place.poiType = std::move(kind);
    place.name = std::move(name);
    place.latitude = latitude;
    place.longitude = longitude;
    place.distanceMeters = meters;
    return place;
}

inline PartsStore sampleStore(QString id, QString chain, QString name, std::optional<QString> address = std::nullopt) {
    PartsStore store;
    store.id = std::move(id);
    store.chainCode = std::move(chain);
    store.name = std::move(name);
    store.latitude = 55.70;
    store.longitude = 37.60;
    store.address = std::move(address);
    return store;
}

}  // namespace korvanta::testing
