/*
 * Builds a pill on a Card filled with the colour at 16% opacity and edged with it at 50%. An
 * optional 14-pixel line icon and a one-line label, both in the full colour, sit in a row inside
 * the card's column.
 */
#include "features/profile/presentation/widgets/tag_pill.h"

#include "shared/widgets/kit_page.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/line_icons.h"

#include <QHBoxLayout>
#include <QLabel>

namespace korvanta::profile_ui {

using namespace kit;

QWidget* tagPill(const QString& label, const QColor& color, std::optional<LineIcon> icon, QWidget* parent) {
    QColor tint = color;
    tint.setAlphaF(0.16);
    QColor edge = color;
    edge.setAlphaF(0.5);
    auto* pill = new Card(tint, edge, 12, parent);
    pill->column()->setContentsMargins(10, 4, 10, 4);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    if (icon) {
        auto* glyph = new QLabel(pill);
        // The pixmap is drawn at the pill's pixel ratio at the moment of creation.
        glyph->setPixmap(lineIconPixmap(*icon, color, 14, pill->devicePixelRatioF()));
        kit::setLook(glyph, Look::Transparent);
        row->addWidget(glyph);
    }
    QLabel* text = plainText(label, TextStyle{12, 600, color}, pill, false);
    text->setObjectName(QStringLiteral("tagLabel"));
    row->addWidget(text);
    pill->column()->addLayout(row);
    // Maximum width keeps the pill no wider than its icon and label; Fixed keeps it at its hinted
    // height.
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return pill;
}

}  // namespace korvanta::profile_ui
