/*
 * Loads translation tables from its own asset folder, ignoring the folder the translation layer
 * names.
 */
#include "core/localization/versioned_asset_loader.h"

#include "platform/i18n/translator.h"

namespace korvanta {

VersionedAssetLoader::VersionedAssetLoader(QString assetFolder)
    : assetFolder_(std::move(assetFolder)) {}

platform::i18n::TranslationTable VersionedAssetLoader::load(const QString& folder,
                                                            const QString& languageCode) {
    Q_UNUSED(folder);
    // The code is canonicalised first (second argument true), so the file is read from
    // assetFolder_ under the canonical code.
    const QString code = platform::i18n::Translator::canonicalCode(languageCode, true);
    return platform::i18n::JsonTranslationLoader().load(assetFolder_, code);
}

}  // namespace korvanta
