// Loading a language's translations: a loader answers the flat key -> text table of one
// language. JsonTranslationLoader reads "<folder>/<code>.json" (a resource folder such as
// ":/assets/translations" or a plain folder); nested objects become dotted keys.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

namespace korvanta::platform::i18n {

using TranslationTable = QHash<QString, QString>;

class TranslationLoader {
public:
    virtual ~TranslationLoader() = default;
    // The table of languageCode's translations. A failure throws (korvanta::Exception or
    // korvanta::FormatException); the translation layer passes it on unchanged.
    virtual TranslationTable load(const QString& folder, const QString& languageCode) = 0;
};

class JsonTranslationLoader : public TranslationLoader {
public:
    // Files larger than this are refused rather than read into memory.
    static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

    TranslationTable load(const QString& folder, const QString& languageCode) override;

    // {"a": {"b": "x"}, "c": 1} -> {"a.b": "x", "c": "1"}. Numbers and booleans become their
    // text; nulls and arrays carry no translation and are left out.
    static TranslationTable flatten(const QJsonObject& object);
};

} // namespace korvanta::platform::i18n
