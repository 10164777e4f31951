// ChatLocalization: turns the English and Latin-script texts the backend writes into chat
// rooms and messages (room names, city names, fuel status phrases) into the interface's
// Russian texts. Static, pure functions over two fixed tables and the translation layer.
#pragma once

#include <QString>

#include <optional>

namespace korvanta {

class ChatLocalization {
public:
    ChatLocalization() = delete;

    // The display title of a room from its country code (may be absent), name and type text
    // ("global", "country", "local", ...).
    static QString roomTitle(const std::optional<QString>& countryCode, const QString& name,
                             const QString& type);
    // The Russian name of a city; a name with Cyrillic letters or one not in the table is
    // answered trimmed.
    static QString cityName(const QString& name);
    // The Russian name of a country code: the translation of "chat.country_<code>", else
    // "Россия" for RU and the upper-cased code for others; empty for an empty code.
    static QString countryName(const QString& code);
    // A message text with the known English fuel phrases and Latin city names replaced.
    static QString preview(const QString& text);

private:
    static QString titleCase(const QString& word);
    static bool hasCyrillic(const QString& text);
};

}  // namespace korvanta
