// A table of an enumeration's values and the names they go by on a wire or in a log, read both
// ways: one list per enumeration instead of a switch for the name and a loop for the value.
#pragma once

#include <QLatin1StringView>
#include <QString>

#include <cstddef>
#include <optional>

namespace korvanta {

template <typename Enum>
struct NamedValue {
    Enum value;
    const char* name;
};

// The name of `value`; `fallback` when the table does not list it.
template <typename Enum, std::size_t N>
QString nameIn(const NamedValue<Enum> (&table)[N], Enum value, const char* fallback) {
    for (const NamedValue<Enum>& entry : table) {
        if (entry.value == value) {
            return QString::fromLatin1(entry.name);
        }
    }
    return QString::fromLatin1(fallback);
}

// The value named exactly `name` (case counts), if the table lists one.
template <typename Enum, std::size_t N>
std::optional<Enum> valueNamed(const NamedValue<Enum> (&table)[N], const QString& name) {
    for (const NamedValue<Enum>& entry : table) {
        if (name == QLatin1StringView(entry.name)) {
            return entry.value;
        }
    }
    return std::nullopt;
}

}  // namespace korvanta
