// How a widget takes its look: by name. The looks themselves (their colours, sizes and style
// sheets) are the theme's (core/theme/looks.h, core/theme/palette.h); these makers set them.
//
//   auto* retry = kit::lookButton(tr("common.retry"), Look::RetryLink, pane);
//   kit::setVariant(cancel, kit::variant::outlined);      // a variant of the application sheet
//   kit::setTextStyle(caption, TextStyle{12, 400, theme.secondaryText});
//   QLabel* title = kit::plainText(name, theme.text.titleLarge, card);  // kit_page.h
//   kit::setLookState(tab, selected ? "on" : "off");       // a look that follows a state
#pragma once

#include "core/theme/app_theme.h"
#include "core/theme/looks.h"

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace korvanta::kit {

// The push button variants of the application style sheet (ThemeData::styleSheet).
namespace variant {
inline constexpr char filled[] = "";  // the default push button
inline constexpr char outlined[] = "outlined";
inline constexpr char text[] = "text";
}  // namespace variant

// Gives `widget` the named look; `accent` colours the looks that take one. A container's look
// is bound to its object name, so the name is set first.
void setLook(QWidget* widget, Look look, const QColor& accent = {});
// Switches the state a widget's look selects on (its `state` property) and re-reads its rules;
// the style sheet stays as it is.
void setLookState(QWidget* widget, const char* state);
// Picks a push button variant of the application style sheet.
void setVariant(QWidget* widget, const char* variant);
// Gives a text view its text style, on a transparent ground unless told otherwise.
void setTextStyle(QWidget* widget, const TextStyle& style, TextGround ground = TextGround::clear);

// A push button showing `label` in `look`.
QPushButton* lookButton(const QString& label, Look look, QWidget* parent = nullptr, const QColor& accent = {});

}  // namespace korvanta::kit
