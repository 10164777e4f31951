#include "core/theme/looks.h"

#include "core/theme/palette.h"

namespace korvanta {

namespace palette {

QColor withOpacity(QRgb colour, double opacity) {
    QColor c = QColor::fromRgba(colour);
    c.setAlphaF(opacity);
    return c;
}

QString cssRgba(QRgb colour, double opacity) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(qRed(colour)).arg(qGreen(colour)).arg(qBlue(colour)).arg(opacity);
}

}  // namespace palette

namespace {

QString c(QRgb colour) { return cssColor(QColor::fromRgba(colour)); }

}  // namespace

QString textStyleSheet(const TextStyle& style, bool transparent) {
    return transparent ? style.css() + QStringLiteral(" background: transparent;") : style.css();
}

QString lookStyleSheet(Look look, const QColor& accentColour) {
    using namespace palette;
    const QString accent = cssColor(accentColour.isValid() ? accentColour : QColor::fromRgba(primary));
    const QString p = c(primary);
    switch (look) {
    // ---- buttons ---------------------------------------------------------------------------
    case Look::AccentFilled:
        return QStringLiteral(
                   "QPushButton { background-color: %1; color: white; border: none; border-radius: 12px; padding: 10px 18px;"
                   " font-weight: bold; } QPushButton:disabled { background-color: #FF5A5A5A; color: %2; }"
                   " QPushButton:focus { border: 2px solid white; }")
            .arg(p, c(secondaryText));
    case Look::AccentOutlined:
    case Look::AccentOutlinedGreyDisabled:
        return QStringLiteral(
                   "QPushButton { background-color: transparent; color: %1; border: 1px solid %1; border-radius: 12px;"
                   " padding: 10px 18px; font-weight: bold; }%2 QPushButton:focus { border: 2px solid white; }")
            .arg(p, look == Look::AccentOutlinedGreyDisabled
                        ? QStringLiteral(" QPushButton:disabled { color: #FF8A8A8A; border-color: #FF5A5A5A; }")
                        : QString());
    case Look::TextAction:
        return QStringLiteral("QPushButton { background: transparent; border: none; color: %1;"
                              " padding: 8px 12px; font-size: 14px; font-weight: 600; }"
                              " QPushButton:hover { color: %2; }")
            .arg(p, cssColor(QColor::fromRgba(primary).lighter(120)));
    case Look::DialogAction:
        return QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 8px 12px;"
                              " font-weight: 600; } QPushButton:focus, QPushButton:hover { background: %2;"
                              " border-radius: 10px; }")
            .arg(accent, c(hoverTint));
    case Look::DialogActionEmphasised:
        return QStringLiteral("QPushButton { background: %1; color: #FF000000; border: none; border-radius: 10px;"
                              " padding: 8px 16px; font-weight: 600; } QPushButton:disabled { background: #55FFFFFF; }")
            .arg(accent);
    case Look::RetryLink:
        return QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                              " font-size: 15px; font-weight: 600; padding: 8px; }")
            .arg(p);
    case Look::SheetActionRow:
        return QStringLiteral("QPushButton { background: transparent; border: none; text-align: left; }"
                              "QPushButton:hover, QPushButton:focus { background-color: #FF2A2A2A; }");
    case Look::ConfirmCancel:
        return QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                              " padding: 8px 12px; font-size: 14px; }")
            .arg(c(secondaryText));
    case Look::ConfirmAccept:
        return QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                              " padding: 8px 12px; font-size: 14px; font-weight: 600; }")
            .arg(accent);
    // ---- texts -----------------------------------------------------------------------------
    case Look::SectionCaption:
        return TextStyle{12, 700, QColor::fromRgba(neutral)}.css() +
               QStringLiteral(" letter-spacing: 1.2px; background: transparent;");
    // ---- surfaces --------------------------------------------------------------------------
    case Look::NoticeToast: {
        const ThemeData t = AppTheme::darkTheme();
        return QStringLiteral("QLabel { background-color: %1; color: %2; border-radius: %3px;"
                              " padding: 14px 16px; font-size: 14px; }")
            .arg(cssColor(t.snackBar.background), cssColor(t.snackBar.text))
            .arg(t.snackBar.radius);
    }
    case Look::CommunityToast:
        return QStringLiteral("QLabel { background-color: #FF323232; color: white;"
                              " border-radius: 8px; padding: 14px 16px; font-size: 14px; }");
    case Look::TransparentScrollArea:
        return QStringLiteral("QScrollArea { background: transparent; border: none; }");
    case Look::Transparent:
        return QStringLiteral("background: transparent;");
    }
    return {};
}

}  // namespace korvanta
