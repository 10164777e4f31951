/*
 * Thin wrappers through which the wallet's views use the shared kit: translated texts, notices,
 * button styles, an error prefix, and a length-limit hint. The hint is kept in step with its field
 * through a textChanged connection.
 */
#include "features/loyalty/presentation/widgets/loyalty_ui.h"

#include "core/theme/app_theme.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/kit_style.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace korvanta {

QString loyaltyText(const QString& key, const platform::i18n::TranslationArgs& args) {
    return platform::i18n::tr(key, args);
}

QLabel* showLoyaltyNotice(QWidget* host, const QString& text) {
    QLabel* notice = kit::showNotice(host, text);
    // The name is set only when kit::showNotice returns a label.
    if (notice) notice->setObjectName(QStringLiteral("loyaltyNotice"));
    return notice;
}

void styleLoyaltyButton(QPushButton* button, bool filled) {
    kit::styleAccentButton(button, filled);
}

QLabel* addLengthLimitHint(QBoxLayout* layout, QLineEdit* field) {
    auto* hint = new QLabel(loyaltyText(QStringLiteral("loyalty.length_limit"),
                                        {{QStringLiteral("max"), QString::number(field->maxLength())}}));
    // The hint is named after its field, for example "loyaltyManualBarcodeLimit" for
    // "loyaltyManualBarcode".
    hint->setObjectName(field->objectName() + QStringLiteral("Limit"));
    kit::setTextStyle(hint, TextStyle{12, 0, AppTheme::darkTheme().secondaryText});
    layout->addWidget(hint);
    // The hint shows once the length reaches maxLength. With a maximum of 128, it appears at
    // exactly 128 characters and hides again at 127.
    const auto render = [hint, field] { hint->setVisible(field->text().size() >= field->maxLength()); };
    // The connection's context is the hint, so it ends when the hint is deleted.
    QObject::connect(field, &QLineEdit::textChanged, hint, render);
    // Called once here so text already in the field sets the first state.
    render();
    return hint;
}

QString loyaltyErrorText(const QString& errorText) {
    return loyaltyText(QStringLiteral("common.error")) + QStringLiteral(": ") + errorText;
}

}  // namespace korvanta
