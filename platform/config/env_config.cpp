/*
 * Turns KEY=VALUE text into a lookup table. parse walks the lines, cuts each one at its first '=',
 * checks the key with isValidKey and decodes the right side with readValue. load only reads a file
 * under a size cap and then hands its text to parse. Three members change together: values_ maps
 * each key to its last value, order_ records each key once at its first appearance, and skipped_
 * holds the 1-based numbers of rejected lines. set follows the same rules as a parsed line, so a
 * layer can be applied after loading.
 */
#include "platform/config/env_config.h"

#include "platform/core/exception.h"

#include <QFile>

namespace korvanta::platform::config {

namespace {

// Only ASCII letters and '_' may start a key; QChar compares by UTF-16 code unit, so accented
// letters fail.
bool isKeyStart(QChar c) {
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('_');
}

bool isKeyChar(QChar c) {
    return isKeyStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           c == QLatin1Char('.');
}

// A key starting with a digit or a dot, such as "1A" or ".x", is refused, while "app.name_2"
// passes.
bool isValidKey(const QString& key) {
    if (key.isEmpty() || !isKeyStart(key.front())) {
        return false;
    }
    for (const QChar c : key) {
        if (!isKeyChar(c)) {
            return false;
        }
    }
    return true;
}

// The value part of a line (after '='), or nothing when it is malformed.
std::optional<QString> readValue(const QString& raw) {
    // An empty right side returns an empty string, not nothing, so "KEY=" is a valid entry holding
    // an empty value.
    const QString text = raw.trimmed();
    if (text.isEmpty()) {
        return QString();
    }
    const QChar quote = text.front();
    // Single quotes take every character literally up to the next single quote; only double quotes
    // decode escapes.
    if (quote == QLatin1Char('\'') || quote == QLatin1Char('"')) {
        QString value;
        qsizetype i = 1;
        for (; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == quote) {
                break;
            }
            // The i + 1 check treats a backslash that is the last character as an ordinary
            // character; the loop then ends without a closing quote and the value is refused.
            if (quote == QLatin1Char('"') && c == QLatin1Char('\\') && i + 1 < text.size()) {
                const QChar next = text.at(++i);
                if (next == QLatin1Char('n')) {
                    value += QLatin1Char('\n');
                } else if (next == QLatin1Char('t')) {
                    value += QLatin1Char('\t');
                } else if (next == QLatin1Char('"') || next == QLatin1Char('\\')) {
                    value += next;
                } else {
                    // An unknown escape keeps both characters, so "\x" stays "\x".
                    value += QLatin1Char('\\');
                    value += next;
                }
                continue;
            }
            value += c;
        }
        // The loop stops before the end only at the closing quote, where i points at it.
        if (i >= text.size()) {
            return std::nullopt; // unterminated quote
        }
        // After the closing quote only whitespace and a comment may follow.
        const QString rest = text.mid(i + 1).trimmed();
        // A value like "a" b is refused, while "a" # note yields a.
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('#'))) {
            return std::nullopt;
        }
        return value;
    }
    QString value = text;
    // Starting at 1 leaves a leading '#' to the check below; a '#' counts as a comment only after
    // whitespace, so "a#b" stays whole and "a #b" becomes "a".
    for (qsizetype i = 1; i < value.size(); ++i) {
        if (value.at(i) == QLatin1Char('#') && value.at(i - 1).isSpace()) {
            value.truncate(i);
            break;
        }
    }
    if (value.startsWith(QLatin1Char('#'))) {
        return QString(); // "KEY=#comment" has no value
    }
    return value.trimmed();
}

} // namespace

EnvConfig EnvConfig::parse(const QString& text) {
    EnvConfig config;
    QString body = text;
    // A leading byte-order mark would otherwise become part of the first key and make it invalid.
    if (body.startsWith(QChar(0xFEFF))) {
        body.remove(0, 1);
    }
    const QStringList lines = body.split(QLatin1Char('\n'));
    for (qsizetype number = 0; number < lines.size(); ++number) {
        QString line = lines.at(number).trimmed(); // also drops a '\r' from CRLF files
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        // The space check keeps a key such as "exportPATH" whole; a bare "export" has no '=' and
        // is skipped.
        if (line.startsWith(QLatin1String("export")) && line.size() > 6 && line.at(6).isSpace()) {
            line = line.mid(7).trimmed();
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Without '=' the key is empty, which isValidKey refuses, so the line is recorded as
        // skipped.
        const QString key = equals < 0 ? QString() : line.left(equals).trimmed();
        const std::optional<QString> value =
            equals < 0 ? std::nullopt : readValue(line.mid(equals + 1));
        if (!isValidKey(key) || !value) {
            config.skipped_.append(static_cast<int>(number + 1));
            continue;
        }
        // A repeated key keeps its first position in order_ while its value is replaced: A=1, B=2,
        // A=3 gives keys A, B with A = 3.
        if (!config.values_.contains(key)) {
            config.order_.append(key);
        }
        config.values_.insert(key, *value);
    }
    return config;
}

EnvConfig EnvConfig::load(const QString& path, qint64 maxBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Exception(QStringLiteral("Cannot read configuration %1: %2").arg(path, file.errorString()));
    }
    // The reported size lets an oversized file be refused before reading; the read below is capped
    // at maxBytes + 1 bytes, so more data than the reported size is still caught without reading
    // all of it.
    if (file.size() > maxBytes) {
        throw Exception(QStringLiteral("Configuration %1 is larger than %2 bytes").arg(path).arg(maxBytes));
    }
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) {
        throw Exception(QStringLiteral("Configuration %1 is larger than %2 bytes").arg(path).arg(maxBytes));
    }
    // Invalid UTF-8 sequences decode to replacement characters rather than failing.
    const QString text = QString::fromUtf8(bytes);
    if (text.trimmed().isEmpty()) {
        throw Exception(QStringLiteral("Configuration %1 is empty").arg(path));
    }
    return parse(text);
}

std::optional<QString> EnvConfig::get(const QString& key) const {
    const auto it = values_.constFind(key);
    // An empty stored value counts as absent, so value() returns the fallback for "KEY=" and
    // contains() answers false.
    if (it == values_.constEnd() || it->isEmpty()) {
        return std::nullopt;
    }
    return *it;
}

QString EnvConfig::value(const QString& key, const QString& fallback) const {
    return get(key).value_or(fallback);
}

void EnvConfig::set(const QString& key, const QString& value) {
    if (!values_.contains(key)) {
        order_.append(key);
    }
    values_.insert(key, value);
}

} // namespace korvanta::platform::config
