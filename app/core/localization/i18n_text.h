// The translation lookup for the profile, settings and fuel-hero pages and their states
// (QObject::tr would shadow a plain tr inside their classes).
#pragma once

#include "platform/i18n/translator.h"

namespace korvanta {

inline QString i18n(const QString& key, const platform::i18n::TranslationArgs& args = {}) {
    return platform::i18n::tr(key, args);
}

}  // namespace korvanta
