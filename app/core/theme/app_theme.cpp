/*
 * Builds the one dark ThemeData from the palette constants and turns it into the forms Qt takes: a
 * QFont and a CSS fragment for each TextStyle, a QPalette, and one application style sheet.
 * darkTheme fills each sub-theme with positional aggregate initialisers, so the order of the
 * values must follow each struct's field order in app_theme.h. palette() and styleSheet() read
 * only the ThemeData they are called on, so a theme change shows only once they are read again and
 * applied.
 */
#include "core/theme/app_theme.h"

#include "core/theme/palette.h"

namespace korvanta {

namespace {

// The value is read as 0xAARRGGBB, so an alpha byte of zero gives a fully transparent colour.
QColor argb(quint32 value) { return QColor::fromRgba(value); }

QColor withOpacity(quint32 value, double opacity) {
    QColor c = argb(value);
    c.setAlphaF(opacity);
    return c;
}

constexpr quint32 kPrimary = palette::primary;
constexpr quint32 kSurface = palette::surface;
constexpr quint32 kCard = palette::card;
constexpr quint32 kInput = palette::input;
constexpr quint32 kOutline = palette::outline;
constexpr quint32 kSecondaryText = palette::secondaryText;
constexpr quint32 kMutedText = palette::mutedText;

// Colour defaults to opaque white, matching TextStyle's own default.
TextStyle style(int size, int weight, quint32 color = 0xFFFFFFFF) { return {size, weight, argb(color)}; }

// Maps a CSS-like weight onto QFont's scale (Qt 6 uses the same 100..900 numbers).
QFont::Weight qtWeight(int weight) {
    // Each band rounds to the nearest hundred, for example 800 gives ExtraBold, 600 gives DemiBold
    // and 400 gives Normal. Any weight below 150, 0 included, falls through to Thin.
    if (weight >= 850) return QFont::Black;
    if (weight >= 750) return QFont::ExtraBold;
    if (weight >= 650) return QFont::Bold;
    if (weight >= 550) return QFont::DemiBold;
    if (weight >= 450) return QFont::Medium;
    if (weight >= 350) return QFont::Normal;
    if (weight >= 250) return QFont::Light;
    if (weight >= 150) return QFont::ExtraLight;
    return QFont::Thin;
}

}  // namespace

QString cssColor(const QColor& color) { return color.name(QColor::HexArgb); }

QFont TextStyle::font() const {
    // The size is set in pixels. For a monospace style, the family and hint are replaced after the
    // weight and italic are set, so those still apply.
    QFont f(QStringLiteral("sans-serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(size);
    f.setWeight(qtWeight(weight));
    f.setItalic(italic);
    if (monospace) {
        f.setFamily(QStringLiteral("monospace"));
        f.setStyleHint(QFont::Monospace);
    }
    return f;
}

QString TextStyle::css() const {
    // For example, style(16, 600) gives "font-size: 16px; font-weight: 600; color: #ffffffff;",
    // since name() prints lowercase hex.
    QString css = QStringLiteral("font-size: %1px;").arg(size);
    if (weight != 0) css += QStringLiteral(" font-weight: %1;").arg(weight);
    if (color.isValid()) css += QStringLiteral(" color: %1;").arg(cssColor(color));
    if (italic) css += QStringLiteral(" font-style: italic;");
    if (monospace) css += QStringLiteral(" font-family: monospace;");
    return css;
}

ThemeData AppTheme::darkTheme() {
    ThemeData t;
    t.fontFamily = QStringLiteral("sans-serif");
    // Positional, in ColorScheme's field order: primary, onPrimary, primaryContainer,
    // onPrimaryContainer, secondary, and so on through onBackground. Swapping two values silently
    // swaps their roles.
    t.colors = ColorScheme{
        argb(kPrimary), Qt::white, argb(palette::primaryDeep), Qt::white, argb(palette::success), Qt::white,
        argb(palette::error), Qt::white, argb(kSurface), Qt::white, argb(kInput), argb(kOutline),
        argb(palette::background), Qt::white,
    };
    t.scaffoldBackground = Qt::transparent;
    t.cardColor = argb(kCard);
    t.dividerColor = argb(kOutline);
    t.secondaryText = argb(kSecondaryText);
    t.mutedText = argb(kMutedText);
    t.inputFill = argb(kInput);
    t.statusAvailable = argb(palette::success);
    t.statusQueue = argb(palette::warning);
    t.statusEmpty = argb(palette::error);

    // Fifteen styles, three each for display, headline, title, body and label, from large to
    // small. The second body style (14 px, 400) is also baseFont.
    t.text = TextTheme{
        style(32, 800), style(28, 700), style(24, 700),
        style(22, 700), style(20, 600), style(18, 600),
        style(16, 600), style(14, 600), style(13, 500, kSecondaryText),
        style(16, 400), style(14, 400), style(12, 400, kSecondaryText),
        style(14, 600), style(12, 500, kSecondaryText), style(11, 400, kMutedText),
    };

    // Positional: background at 0.82 opacity, foreground, elevation 0, scrolled-under elevation 1,
    // title not centred, title style.
    t.appBar = AppBarTheme{withOpacity(kSurface, 0.82), Qt::white, 0, 1, false, style(20, 700)};
    t.bottomNavigation = BottomNavigationTheme{argb(kSurface), 8, argb(kPrimary), argb(kMutedText),
                                               style(12, 600, kPrimary), style(12, 400, kMutedText)};
    t.navigationBar = NavigationBarTheme{withOpacity(kSurface, 0.88), withOpacity(kPrimary, 0.2),
                                         argb(kPrimary), argb(kMutedText),
                                         style(12, 600, kPrimary), style(12, 400, kMutedText)};
    // Colour, elevation 0, horizontal margin 16, vertical margin 6, radius 16, border colour,
    // border width 0.5.
    t.card = CardTheme{argb(kCard), 0, 16, 6, 16, argb(kOutline), 0.5};
    // The invalid QColor marks a filled button as having no border. Horizontal padding is 24,
    // vertical 14, radius 12.
    t.filledButton = ButtonTheme{argb(kPrimary), Qt::white, QColor(), 0, 24, 14, 12, style(16, 600)};
    t.outlinedButton = ButtonTheme{Qt::transparent, argb(kPrimary), argb(kPrimary), 1.5, 24, 14, 12,
                                   style(16, 600, kPrimary)};
    t.textButton = ButtonTheme{Qt::transparent, argb(kPrimary), QColor(), 0, 12, 8, 12,
                               style(14, 600, kPrimary)};
    // Fill, padding 16 by 14, radius 12, then border colour and width for the enabled, focused and
    // error states, then label and hint colours.
    t.input = InputTheme{argb(kInput), 16, 14, 12, argb(kOutline), 1, argb(kPrimary), 2,
                         argb(palette::error), 1, argb(kSecondaryText), argb(kMutedText)};
    // Disabled chips use the input colour at half opacity, and selected chips use the primary
    // colour at 0.38.
    t.chip = ChipTheme{argb(kInput), withOpacity(kInput, 0.5), withOpacity(kPrimary, 0.38), Qt::white,
                       argb(kOutline), 1, 20, style(13, 500), style(13, 600), 18, argb(kPrimary)};
    t.fab = FabTheme{argb(kPrimary), Qt::white, 4};
    t.bottomSheet = SheetTheme{argb(kSurface), 20, true, argb(kMutedText)};
    t.dialog = DialogTheme{argb(kSurface), 20, style(20, 700)};
    t.snackBar = SnackBarTheme{argb(kInput), Qt::white, 12, true};
    t.tabBar = TabBarTheme{argb(kPrimary), style(14, 600, kPrimary), style(14, 400, kMutedText)};
    // Ten colours in SignInColors' field order, from pageBackground through errorText.
    t.signIn = SignInColors{argb(palette::night), argb(palette::background), argb(0xFF2A1A10), argb(palette::background),
                            argb(0xFFE0E0E0), argb(0x61FFFFFF), argb(0xE6FFFFFF), withOpacity(kPrimary, 0.25),
                            argb(0x6EFFFFFF), argb(0xFFFFCDD2)};
    t.focusRing = FocusRingTheme{argb(0xF2FFFFFF), argb(0x99000000), 2, 12};
    return t;
}

// The second body style, so the base font is 14 px at weight 400.
QFont ThemeData::baseFont() const { return text.bodyMedium.font(); }

// A palette built from scratch; roles not set here keep QPalette's defaults.
QPalette ThemeData::palette() const {
    QPalette p;
    p.setColor(QPalette::Window, colors.surface);
    p.setColor(QPalette::WindowText, colors.onSurface);
    p.setColor(QPalette::Base, inputFill);
    p.setColor(QPalette::AlternateBase, cardColor);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::PlaceholderText, input.hint);
    p.setColor(QPalette::Button, cardColor);
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, colors.primary);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, colors.primary);
    p.setColor(QPalette::ToolTipBase, inputFill);
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Mid, dividerColor);
    p.setColor(QPalette::Dark, colors.background);
    // In the disabled group, only these three roles are overridden, all with the hint colour.
    p.setColor(QPalette::Disabled, QPalette::Text, input.hint);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, input.hint);
    p.setColor(QPalette::Disabled, QPalette::WindowText, input.hint);
    return p;
}

QString ThemeData::styleSheet() const {
    // Each arg() call replaces the lowest-numbered markers still left in the string. The chained
    // calls must therefore follow the markers' numbering: a two-string arg fills two markers at
    // once, a single number fills one.
    const QString primary = cssColor(colors.primary);
    QString css;
    css += QStringLiteral("QWidget { font-family: sans-serif; color: #FFFFFFFF; }\n");
    // Filled buttons are the default push button.
    css += QStringLiteral(
               "QPushButton { background-color: %1; color: %2; border: none; border-radius: %3px;"
               " padding: %4px %5px; %6 }\n"
               "QPushButton:disabled { background-color: %7; color: %8; }\n")
               .arg(cssColor(filledButton.background), cssColor(filledButton.foreground))
               .arg(filledButton.radius)
               .arg(filledButton.paddingVertical)
               .arg(filledButton.paddingHorizontal)
               .arg(QStringLiteral("font-size: %1px; font-weight: %2;")
                        .arg(filledButton.text.size)
                        .arg(filledButton.text.weight),
                    cssColor(colors.surfaceContainerHighest), cssColor(input.hint));
    // These rules follow the filled-button rule and are picked by the widget's "variant" property,
    // overriding its background, colour and border. The text variant uses a fixed 8px 12px
    // padding, not textButton's padding fields.
    css += QStringLiteral(
               "QPushButton[variant=\"outlined\"] { background-color: transparent; color: %1;"
               " border: %2px solid %1; }\n"
               "QPushButton[variant=\"text\"] { background-color: transparent; color: %1;"
               " border: none; padding: 8px 12px; font-size: %3px; font-weight: %4; }\n")
               .arg(primary)
               .arg(outlinedButton.borderWidth)
               .arg(textButton.text.size)
               .arg(textButton.text.weight);
    // Chips are push buttons with the "chip" property set to true. A chip's checked state shows
    // the selected colour.
    css += QStringLiteral(
               "QPushButton[chip=\"true\"] { background-color: %1; color: #FFFFFFFF; border: %2px solid %3;"
               " border-radius: %4px; padding: 6px 12px; font-size: %5px; font-weight: %6; }\n"
               "QPushButton[chip=\"true\"]:checked { background-color: %7; }\n"
               "QPushButton[chip=\"true\"]:disabled { background-color: %8; }\n")
               .arg(cssColor(chip.background))
               .arg(chip.borderWidth)
               .arg(cssColor(chip.border))
               .arg(chip.radius)
               .arg(chip.label.size)
               .arg(chip.label.weight)
               .arg(cssColor(chip.selected), cssColor(chip.disabled));
    // Text fields: no line at rest, the outline when enabled, orange when focused, red on error.
    css += QStringLiteral(
               "QLineEdit, QTextEdit, QPlainTextEdit { background-color: %1; color: #FFFFFFFF;"
               " border: %2px solid %3; border-radius: %4px; padding: %5px %6px;"
               " selection-background-color: %7; }\n"
               "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus { border: %8px solid %7; }\n"
               "QLineEdit[error=\"true\"], QTextEdit[error=\"true\"] { border: %9px solid %10; }\n")
               .arg(cssColor(input.fill))
               .arg(input.enabledBorderWidth)
               .arg(cssColor(input.enabledBorder))
               .arg(input.radius)
               .arg(input.paddingVertical - 2)
               .arg(input.paddingHorizontal - 2)
               .arg(primary)
               .arg(input.focusedBorderWidth)
               .arg(input.errorBorderWidth)
               .arg(cssColor(input.errorBorder));
    // The divider colour (%2) is shared by the scroll-bar handles and the tooltip and menu
    // borders. Scroll-bar arrow buttons are hidden by giving them zero size.
    css += QStringLiteral(
               "QLineEdit:disabled { color: %1; }\n"
               "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }\n"
               "QScrollBar::handle:vertical { background: %2; border-radius: 3px; min-height: 24px; }\n"
               "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }\n"
               "QScrollBar:horizontal { background: transparent; height: 6px; margin: 0; }\n"
               "QScrollBar::handle:horizontal { background: %2; border-radius: 3px; min-width: 24px; }\n"
               "QScrollArea { background: transparent; border: none; }\n"
               "QToolTip { background-color: %3; color: #FFFFFFFF; border: 1px solid %2;"
               " border-radius: 6px; padding: 4px; }\n"
               "QMenu { background-color: %4; border: 1px solid %2; border-radius: 12px; padding: 6px; }\n"
               "QMenu::item { padding: 8px 16px; border-radius: 8px; }\n"
               "QMenu::item:selected { background-color: %3; }\n")
               .arg(cssColor(input.hint), cssColor(dividerColor), cssColor(inputFill),
                    cssColor(colors.surface));
    // Keyboard focus is shown by the one focus ring the root view draws over the focused control
    // (shared/widgets/keyboard_navigation.h); the style's own dotted focus frame would double it.
    css += QStringLiteral("QAbstractButton:focus, QComboBox:focus, QAbstractSlider:focus, QTabBar:focus"
                          " { outline: none; }\n");
    // One string for the whole application, ending with the rule that hides the style's own focus
    // frames.
    return css;
}

}  // namespace korvanta
