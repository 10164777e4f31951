// Small helpers the wallet's views share: translated texts (QObject::tr would shadow a plain
// tr inside widgets) and the short notice at the bottom of the window.
#pragma once

#include "platform/i18n/translator.h"

#include <QString>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace korvanta {

// The longest card number the wallet's fields take, and the longest alias (the backend keeps
// no more).
inline constexpr int kLoyaltyNumberMaxLength = 128;
inline constexpr int kLoyaltyAliasMaxLength = 120;

QString loyaltyText(const QString& key, const platform::i18n::TranslationArgs& args = {});

// Shows a short notice at the bottom of host's window; answers its label.
QLabel* showLoyaltyNotice(QWidget* host, const QString& text);

// Filled (primary) and outlined buttons with their own style, since pages inside the feature
// frame draw their content on a transparent ground that would swallow the application's.
void styleLoyaltyButton(QPushButton* button, bool filled);

// Adds to `layout` a small line, "loyalty.length_limit", shown while `field` holds as many
// characters as its maxLength: typing further does nothing, and this says why.
QLabel* addLengthLimitHint(QBoxLayout* layout, QLineEdit* field);

// "common.error: <text>", the notice for a failed action.
QString loyaltyErrorText(const QString& errorText);

}  // namespace korvanta
