// Reading and flattening translation files.
#include "platform/i18n/translation_loader.h"

#include "platform/core/exception.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

namespace korvanta::platform::i18n {
namespace {

// Copies leaf values into out under dotted keys; depth starts at 0 at the root, so an object
// reached at depth 33 throws instead of recursing further.
void flattenInto(TranslationTable& out, const QJsonObject& object, const QString& prefix, int depth) {
    // Translation files are shallow; a deep one is not a translation file.
    if (depth > 32) {
        throw FormatException(QStringLiteral("Translation file nests deeper than 32 levels"));
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Top-level keys get no prefix; {"a":{"b":"x"}} gives "a.b". If a literal "a.b" key also
        // exists, insert keeps whichever value QJsonObject visits last.
        const QString key = prefix.isEmpty() ? it.key() : prefix + u'.' + it.key();
        const QJsonValue value = it.value();
        switch (value.type()) {
        case QJsonValue::Object:
            flattenInto(out, value.toObject(), key, depth + 1);
            break;
        case QJsonValue::String:
            out.insert(key, value.toString());
            break;
        case QJsonValue::Double:
            // Uses up to 15 significant digits: 1 gives "1", 0.5 gives "0.5" and 1e20 gives
            // "1e+20".
            out.insert(key, QString::number(value.toDouble(), 'g', 15));
            break;
        case QJsonValue::Bool:
            out.insert(key, value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
            break;
        // Null, array and undefined values add nothing to the table.
        default:
            break;
        }
    }
}

} // namespace

TranslationTable JsonTranslationLoader::flatten(const QJsonObject& object) {
    TranslationTable out;
    flattenInto(out, object, QString(), 0);
    return out;
}

TranslationTable JsonTranslationLoader::load(const QString& folder, const QString& languageCode) {
    // The code names a file inside the folder; nothing in it may lead elsewhere.
    static const QRegularExpression kCode(QStringLiteral("^[A-Za-z]{2,8}([-_][A-Za-z0-9]{1,8})*$"));
    // The pattern admits no slash, dot or empty code, so the path cannot leave folder: "en",
    // "pt-BR" and "zh_Hant_TW" pass, but "../x" is refused.
    if (!kCode.match(languageCode).hasMatch()) {
        throw FormatException(QStringLiteral("Invalid language code \"%1\"").arg(languageCode));
    }
    const QString path = folder + u'/' + languageCode + QStringLiteral(".json");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Exception(QStringLiteral("Cannot load the translation file \"%1\": %2").arg(path, file.errorString()));
    }
    if (file.size() > kMaxFileSize) {
        throw FormatException(QStringLiteral("Translation file \"%1\" is too large").arg(path));
    }
    // Reading at most one byte past the limit bounds memory even if the file grows after the size
    // check; a read cut off there fails to parse below.
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        throw FormatException(QStringLiteral("Translation file \"%1\" is not valid JSON: %2 at offset %3")
                                  .arg(path, error.errorString())
                                  .arg(error.offset),
                              QString(), error.offset);
    }
    // A document whose top level is an array or a scalar is refused.
    if (!doc.isObject()) {
        throw FormatException(QStringLiteral("Translation file \"%1\" does not hold a JSON object").arg(path));
    }
    return flatten(doc.object());
}

} // namespace korvanta::platform::i18n
