// Small helpers the map's pages and sheets share: their texts by key, their plain labels and
// their framed boxes.
#pragma once

#include "core/theme/looks.h"
#include "platform/i18n/translator.h"
#include "shared/widgets/kit_style.h"

#include <QMargins>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace korvanta {

// The text under `key` (a Latin-1 literal) in the current language.
QString mapText(const char* key, const platform::i18n::TranslationArgs& args = {});

// An empty label that shows its text as plain text (never as markup), in `look` (none: the look
// its parent's rules give it), wrapping its lines unless `wrap` is false.
QLabel* plainLabel(std::optional<Look> look, QWidget* parent, bool wrap = true);
// The same, named `objectName` (for tests and style rules to find it).
QLabel* plainLabel(std::optional<Look> look, const QString& objectName, QWidget* parent, bool wrap = true);

// A "✕" button that closes a sheet or a panel, in `look`, its name read out as "close".
QToolButton* closeCross(Look look, QWidget* parent);

// Names `box` `objectName`, gives it `look` and lays it out in a new `Layout` (a box layout) with
// `margins` and `spacing`: how each of the map's framed overlays starts.
template <typename Layout>
Layout* framedBox(QWidget* box, const QString& objectName, Look look, const QMargins& margins, int spacing) {
    box->setObjectName(objectName);
    kit::setLook(box, look);
    auto* layout = new Layout(box);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace korvanta
