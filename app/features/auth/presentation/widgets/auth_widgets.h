// The sign-in forms' own pieces: the narrow form frame with its back arrow, the form heading,
// the e-mail field, the error box and button that end a form, and the router and translation helpers of the sign-in pages. The controls
// they are built from come from the shared kit (shared/widgets/kit_controls.h).
#pragma once

#include "platform/i18n/translator.h"
#include "shared/widgets/kit_controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace korvanta::auth_ui {

using namespace kit;

// The frame of the narrow sign-in forms: the transparent app bar with its back arrow above the
// centred scrolling column (at most 480 wide), and the column's own padded layout.
struct FormPageFrame {
    BackButton* backButton;
    QWidget* content;
    QVBoxLayout* layout;
};

// Lays out `page` as a sign-in form (see FormPageFrame); the caller fills the column's layout.
FormPageFrame buildFormPageFrame(QWidget* page);

// Adds the form's large title and the grey line under it, and answers that line.
QLabel* addFormHeading(QVBoxLayout* layout, const QString& title, const QString& subtitle);

// Sends the router that shows `page` to location; a page shown without a router logs the
// attempt under pageName and stays.
void goToLocation(QWidget* page, const QString& location, const QString& pageName);

// The translation layer's lookup (QObject::tr would shadow a plain tr in the pages).
QString trKey(const QString& key, const platform::i18n::TranslationArgs& args = {});

// The e-mail field: the envelope icon at its start, an example address as hint.
QLineEdit* makeEmailField(QWidget* parent = nullptr);

// The end of a code form: after 16 px the hidden error box, after 16 px more the primary
// button named `name` showing `label`. The caller connects the button.
struct FormSubmit {
    ErrorBox* errorBox;
    PrimaryButton* button;
};
FormSubmit addFormSubmit(QVBoxLayout* layout, QWidget* parent, const QString& name, const QString& label);

}  // namespace korvanta::auth_ui
