// VersionedAssetLoader: the translation loader of the application. It reads the language's
// file from the translation assets shipped inside the application (":/assets/translations/
// <code>.json") whatever folder the translation layer names, so a stale folder setting can never
// point the interface at other files.
#pragma once

#include "platform/i18n/translation_loader.h"

#include <QString>

namespace korvanta {

class VersionedAssetLoader : public platform::i18n::TranslationLoader {
public:
    static constexpr char kAssetFolder[] = ":/assets/translations";

    // `assetFolder` is for tests; the application uses the shipped assets.
    explicit VersionedAssetLoader(QString assetFolder = QString::fromLatin1(kAssetFolder));

    // The flat key -> text table of the language of `languageCode` (canonical form: "RU",
    // "ru_RU" and "ru-RU" read "ru"). `folder` is not used. A missing file or malformed JSON
    // throws, and the translation layer passes the failure on unchanged.
    platform::i18n::TranslationTable load(const QString& folder,
                                          const QString& languageCode) override;

private:
    QString assetFolder_;
};

}  // namespace korvanta
