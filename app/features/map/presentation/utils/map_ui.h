// Small helpers the map's pages and sheets share: their texts by key and their plain labels.
#pragma once

#include "core/theme/looks.h"
#include "platform/i18n/translator.h"

#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace korvanta {

// The text under `key` (a Latin-1 literal) in the current language.
QString mapText(const char* key, const platform::i18n::TranslationArgs& args = {});

// An empty label that shows its text as plain text (never as markup), in `look` (none: the look
// its parent's rules give it), wrapping its lines unless `wrap` is false.
QLabel* plainLabel(std::optional<Look> look, QWidget* parent, bool wrap = true);
// The same, named `objectName` (for tests and style rules to find it).
QLabel* plainLabel(std::optional<Look> look, const QString& objectName, QWidget* parent, bool wrap = true);

}  // namespace korvanta
