// EnvConfig: the KEY=VALUE configuration reader (the deployment's public.env asset).
//
// Format, one entry a line: `KEY=VALUE`, optionally prefixed with `export `. Blank lines and
// lines starting with `#` are ignored; whitespace around keys and values is trimmed. A value may
// be quoted: '...' is taken literally, "..." understands \n, \t, \" and \\. An unquoted value
// ends at ` #` (a comment after whitespace). `$VAR` is not expanded: values are literal.
// A line that is not an entry (no `=`, a bad key, an unterminated quote) is skipped and its
// number recorded, so a stray line never stops start-up; callers may log skippedLines().
// A later entry for the same key replaces the earlier one. An empty value counts as missing.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvanta::platform::config {

class EnvConfig {
public:
    EnvConfig() = default;

    static EnvConfig parse(const QString& text);

    // Reads a file or a Qt resource (":/assets/config/public.env"). Throws korvanta::Exception
    // when it cannot be read, is larger than maxBytes, or holds nothing but whitespace: such an
    // asset counts as missing.
    static EnvConfig load(const QString& path, qint64 maxBytes = 1024 * 1024);

    // The value, or nothing when the key is absent or its value empty.
    std::optional<QString> get(const QString& key) const;
    QString value(const QString& key, const QString& fallback = {}) const;
    bool contains(const QString& key) const { return get(key).has_value(); }
    // Sets a value as a later entry would (a layer over this configuration).
    void set(const QString& key, const QString& value);

    // Keys in the order of their first appearance, empty ones included.
    QStringList keys() const { return order_; }
    // 1-based numbers of the lines that were not entries.
    QList<int> skippedLines() const { return skipped_; }

private:
    QHash<QString, QString> values_;
    QStringList order_;
    QList<int> skipped_;
};

} // namespace korvanta::platform::config
