/*
 * Builds the small pieces the map's screens share: a key is looked up through the platform
 * translator, labels are made plain-text with optional wrapping and look, and the close button
 * gets a cross glyph with a translated accessible name.
 */
#include "features/map/presentation/utils/map_ui.h"

#include "shared/widgets/kit_style.h"

#include <QLabel>
#include <QToolButton>

namespace korvanta {

QString mapText(const char* key, const platform::i18n::TranslationArgs& args) {
    return platform::i18n::tr(QString::fromLatin1(key), args);
}

QLabel* plainLabel(std::optional<Look> look, QWidget* parent, bool wrap) {
    auto* label = new QLabel(parent);
    // Plain text, so any text set later is shown literally and never parsed as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    if (look) kit::setLook(label, *look);
    return label;
}

QLabel* plainLabel(std::optional<Look> look, const QString& objectName, QWidget* parent, bool wrap) {
    QLabel* label = plainLabel(look, parent, wrap);
    label->setObjectName(objectName);
    return label;
}

QToolButton* closeCross(Look look, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(QStringLiteral("✕"));
    button->setAccessibleName(mapText("common.close"));
    kit::setLook(button, look);
    return button;
}

}  // namespace korvanta
