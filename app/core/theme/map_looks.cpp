/*
 * Builds the Qt style sheet strings for the map tab's looks. mapLookStyleSheet switches on the
 * look and returns one string. The overlay looks go through nightAndDaySheet, which calls a
 * per-look lambda twice, night first and then day, each time with a `[state="…"]` selector suffix
 * and the matching mapOverlayColors, and joins both rules so the widget's `state` property picks
 * one. The other looks are single strings filled from palette constants, the primary colour `p`,
 * the caller's `tone`, or the caller's `name` used as an object-name selector. A look the switch
 * does not handle yields an empty string.
 */
#include "core/theme/map_looks.h"

#include "core/theme/app_theme.h"
#include "core/theme/palette.h"

#include <functional>

namespace korvanta {

namespace {

// Lets the rules below write css(colour) for QColor values through cssColor, while raw palette
// QRgb constants go through palette::css instead.
QString css(const QColor& colour) { return cssColor(colour); }

// Takes alpha as a 0..1 fraction, unlike palette::withAlpha's 0..255 byte. The colour arrives by
// value, so the caller's copy keeps its alpha; withAlpha(panel, 0.9) keeps panel's RGB at 90%
// opacity.
QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

// A style sheet with one copy of `rules` for each of the night and day states: `rules` gets the
// state's selector suffix ([state="night"]) and its colours.
QString nightAndDaySheet(const std::function<QString(const QString& state, const MapOverlayColors& colors)>& rules) {
    QString sheet;
    // Night is emitted before day. Each rule's attribute selector matches only its own state
    // value, so the order does not decide which rule applies.
    for (const bool night : {true, false}) {
        // For night the lambda receives the suffix [state="night"] and mapOverlayColors(true), and
        // for day [state="day"] and mapOverlayColors(false).
        sheet += rules(QStringLiteral("[state=\"%1\"]").arg(QLatin1String(night ? "night" : "day")), mapOverlayColors(night));
    }
    return sheet;
}

// A box of the panel colour with the border colour, corners rounded by 14.
QString panelRule(const MapOverlayColors& colors) {
    // Returns bare declarations with no selector, for the caller to wrap. The search bar and the
    // theme button share it, so both keep the same fill, border and radius in each state.
    return QStringLiteral("background-color: %1; border: 1px solid %2; border-radius: 14px;")
        .arg(css(colors.panel), css(colors.border));
}

// A chip's look: on, `onFill` filled and bordered with white text; off, dark grey with a grey
// text and the accent's border when focused.
QString chipSheet(const QColor& onFill) {
    // The six strings fill %1..%6 by number, not by where they appear in the text. %1 is the on
    // fill, %2 the same colour made opaque (rgb() drops the alpha), %3 primary for the off state's
    // focus border, and %4–%6 the input fill, outline border and secondaryText text.
    return QStringLiteral("QPushButton[state=\"on\"] { background-color: %1; border: 1px solid %2; color: #FFFFFFFF;"
                          " border-radius: 14px; padding: 7px 14px; font-size: 12px; font-weight: 500; }"
                          "QPushButton[state=\"off\"] { background-color: %4; border: 1px solid %5; color: %6;"
                          " border-radius: 14px; padding: 7px 14px; font-size: 12px; font-weight: 500; }"
                          "QPushButton[state=\"off\"]:focus { border: 1px solid %3; }")
        .arg(css(onFill), css(QColor(onFill.rgb())), palette::css(palette::primary), palette::css(palette::input),
             palette::css(palette::outline), palette::css(palette::secondaryText));
}

// The blue of the layer switches.
constexpr QRgb kLayerBlue = 0xFF1565C0;

}  // namespace

// The braces follow the field order: panel, border, text, secondary, hint, banner. At night the
// panel is palette::surface with white text and palette::card as the banner fill.
MapOverlayColors mapOverlayColors(bool night) {
    if (night) {
        return {QColor(palette::surface), QColor(palette::outline), Qt::white, QColor(palette::secondaryText),
                QColor(palette::mutedText), QColor(palette::card)};
    }
    // Day swaps the night roles: the panel is white and palette::surface becomes the text colour.
    // The banner fill is white too, the same as the panel.
    return {Qt::white, QColor(0xFFE0E0E0), QColor(palette::surface), QColor(0xFF616161), QColor(palette::neutral), Qt::white};
}

// Only MapRoundButton, MapLegendDot, MapStatusDot and MapPanelStatus read `tone`. `name` feeds the
// QFrame#%1 or QWidget#%1 selectors of MapScreenGround, the two prompt cards, MapNotice,
// MapStationCard, both list cards and MapPanel, so each of those rules hits only the widget with
// that object name.
QString mapLookStyleSheet(Look look, const QColor& tone, const QString& name) {
    // Built once and shared by the many cases that colour with the accent. Primary's alpha byte is
    // FF, so `p` is opaque.
    const QString p = css(QColor::fromRgba(palette::primary));
    switch (look) {
    // ---- the overlays over the map ---------------------------------------------------------------
    case Look::MapScreenGround:
        // The ground colour is a fixed literal in #AARRGGBB form, the same in both night and day.
        return QStringLiteral("QWidget#%1 { background-color: #FF1B1F24; }").arg(name);
    case Look::MapSearchBar:
        // For night this yields a rule of the form QFrame#mapSearchBar[state="night"] { panel
        // declarations }, followed by the same rule for day with the day colours.
        return nightAndDaySheet([](const QString& on, const MapOverlayColors& colors) {
            // %1, the state suffix, appears twice so the inner QLineEdit rule also applies only in
            // the matching state. The edit is transparent and borderless so the panel box shows
            // through it.
            return QStringLiteral("QFrame#mapSearchBar%1 { %2 } QFrame#mapSearchBar%1 QLineEdit { background: transparent;"
                                  " border: none; font-size: 14px; color: %3; }")
                .arg(on, panelRule(colors), css(colors.text));
        });
    case Look::MapCitySuggestions:
        return nightAndDaySheet([](const QString& on, const MapOverlayColors& colors) {
            // Hover and focus share one rule with the border colour as the highlight fill, so a
            // suggestion reached by keyboard looks the same as one under the mouse.
            return QStringLiteral("QFrame#mapCitySuggestions%1 { background-color: %2; border-radius: 12px; }"
                                  "QFrame#mapCitySuggestions%1 QPushButton { text-align: left; background: transparent;"
                                  " border: none; padding: 6px 8px; color: %3; font-size: 13px; font-weight: 600; }"
                                  "QFrame#mapCitySuggestions%1 QPushButton:hover, QFrame#mapCitySuggestions%1 QPushButton:focus"
                                  " { background-color: %4; border-radius: 8px; }")
                .arg(on, css(colors.panel), css(colors.text), css(colors.border));
        });
    case Look::MapThemeButton:
        // The menu-indicator rule is appended after both state rules, outside the lambda, so it
        // appears once and applies whatever the state.
        return nightAndDaySheet([](const QString& on, const MapOverlayColors& colors) {
                   return QStringLiteral("QToolButton#mapThemeButton%1 { %2 }").arg(on, panelRule(colors));
               }) +
               QStringLiteral("QToolButton#mapThemeButton::menu-indicator { image: none; }");
    case Look::MapRoundButton:
        // Filled with `tone` and rounded by 20; a white 2px border marks keyboard focus.
        return QStringLiteral("QToolButton { background-color: %1; border: none; border-radius: 20px; }"
                              "QToolButton:focus { border: 2px solid #FFFFFFFF; }")
            .arg(css(tone));
    case Look::MapFilterChip:
        // Primary is opaque, so the on state's fill and border come out the same colour.
        return chipSheet(QColor::fromRgba(palette::primary));
    case Look::MapLayerChip:
        // The on fill is the layer blue at 0.85 alpha, while its border, taken through rgb(),
        // stays the fully opaque blue.
        return chipSheet(withAlpha(QColor::fromRgba(kLayerBlue), 0.85));
    case Look::MapDrivingChip:
        // %1 is used twice, so fill and border are both primary. This chip has no on/off state
        // rules and is always shown filled.
        return QStringLiteral("QPushButton { background-color: %1; border: 1px solid %1; color: white;"
                              " border-radius: 14px; padding: 7px 14px; font-size: 12px; font-weight: 700; }")
            .arg(p);
    case Look::MapCountChip:
        // The panel at 0.9 alpha lets the map show faintly through. The text takes the state's
        // secondary colour.
        return nightAndDaySheet([](const QString& on, const MapOverlayColors& colors) {
            return QStringLiteral("QLabel#mapCountChip%1 { background-color: %2; border-radius: 8px; padding: 6px 10px;"
                                  " font-size: 12px; color: %3; }")
                .arg(on, css(withAlpha(colors.panel, 0.9)), css(colors.secondary));
        });
    case Look::MapWeatherChip:
        return nightAndDaySheet([](const QString& on, const MapOverlayColors& colors) {
                   // The two inner labels are told apart by object name: the weather line uses the
                   // text colour, bold, and the time uses the smaller hint colour.
                   return QStringLiteral("QFrame#mapWeatherChip%1 { background-color: %2; border: 1px solid %3; border-radius: 10px; }"
                                         "QFrame#mapWeatherChip%1 QLabel#mapWeatherLine { font-size: 12px; font-weight: 700; color: %4; }"
                                         "QFrame#mapWeatherChip%1 QLabel#mapWeatherTime { font-size: 10px; color: %5; }")
                       .arg(on, css(withAlpha(colors.panel, 0.9)), css(colors.border), css(colors.text), css(colors.hint));
               }) +
               QStringLiteral("QLabel { background: transparent; border: none; }");
    case Look::MapOfflineNotice:
        return nightAndDaySheet([](const QString& on, const MapOverlayColors& colors) {
            // Same 0.9-alpha panel as the count chip, but with the state's border and the
            // secondary text colour.
            return QStringLiteral("QLabel#mapOfflineNotice%1 { background-color: %2; border: 1px solid %3; border-radius: 8px;"
                                  " padding: 5px 9px; font-size: 11px; color: %4; }")
                .arg(on, css(withAlpha(colors.panel, 0.9)), css(colors.border), css(colors.secondary));
        });
    case Look::MapEmptyLine:
        return nightAndDaySheet([](const QString& on, const MapOverlayColors& colors) {
            // A larger padded line on the 0.9-alpha panel, in the main text colour.
            return QStringLiteral("QLabel#mapEmptyLine%1 { background-color: %2; border-radius: 12px; padding: 10px 14px;"
                                  " font-size: 13px; color: %3; }")
                .arg(on, css(withAlpha(colors.panel, 0.9)), css(colors.text));
        });
    case Look::MapLegend:
        return nightAndDaySheet([](const QString& on, const MapOverlayColors& colors) {
            // Only the legend frame's fill and rounding depend on the state; its dots and texts
            // come from MapLegendDot and MapLegendText.
            return QStringLiteral("QFrame#mapLegend%1 { background-color: %2; border-radius: 10px; }")
                .arg(on, css(withAlpha(colors.panel, 0.9)));
        });
    case Look::MapLegendDot:
        // A bare declaration coloured by `tone`, so each legend entry can pass its own colour.
        return QStringLiteral("background-color: %1; border-radius: 4px;").arg(css(tone));
    case Look::MapLegendText:
        return QStringLiteral("font-size: 10px; color: %1; background: transparent;").arg(palette::css(palette::secondaryText));
    case Look::MapAttribution:
        return nightAndDaySheet([](const QString& on, const MapOverlayColors& colors) {
            // The panel at 0.7 alpha is fainter than the 0.9 of the other overlays, and the text
            // uses the hint colour.
            return QStringLiteral("QLabel#mapAttribution%1 { background-color: %2; border-radius: 4px; padding: 2px 4px;"
                                  " font-size: 9px; color: %3; }")
                .arg(on, css(withAlpha(colors.panel, 0.7)), css(colors.hint));
        });
    case Look::MapWideBanner:
        return nightAndDaySheet([](const QString& on, const MapOverlayColors& colors) {
            // The fill comes from the state's banner colour. The border is primary at 0.5 alpha
            // through the QColor withAlpha, so it is the same in both states.
            return QStringLiteral("QFrame#mapWideBanner%1 { background-color: %2; border: 1px solid %3; border-radius: 16px; }"
                                  "QFrame#mapWideBanner%1 QLabel#mapWideBannerTitle { font-size: 14px; font-weight: 700; color: %4; }")
                .arg(on, css(colors.banner), css(withAlpha(QColor::fromRgba(palette::primary), 0.5)), css(colors.text));
        });
    case Look::MapBannerLocate:
        return QStringLiteral("QPushButton { background-color: %1; color: white; border: none;"
                              " border-radius: 10px; padding: 9px; font-size: 13px; font-weight: 700; }")
            .arg(p);
    case Look::MapBannerAll:
        return QStringLiteral("QPushButton { background: transparent; border: none; color: %1; font-size: 12px; padding: 4px; }")
            .arg(palette::css(palette::mutedText));
    case Look::MapDeniedBanner:
        // Both colours derive from the warning colour through the 0..1 withAlpha: 0.15 for the
        // fill and 0.4 for the border.
        return QStringLiteral("QFrame#mapDeniedBanner { background-color: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(css(withAlpha(QColor::fromRgba(palette::warning), 0.15)), css(withAlpha(QColor::fromRgba(palette::warning), 0.4)));
    case Look::MapDeniedSettings:
        return QStringLiteral("QPushButton { color: %1; background: transparent; border: none; font-size: 12px; font-weight: 600; }")
            .arg(p);
    // ---- prompts and notices ---------------------------------------------------------------------
    case Look::MapPromptSheetCard:
        // Only the top two corners are rounded, unlike MapPromptDialogCard, which rounds all four.
        return QStringLiteral("QFrame#%1 { background-color: %2; border-top-left-radius: 20px; border-top-right-radius: 20px; }")
            .arg(name, palette::css(palette::card));
    case Look::MapPromptDialogCard:
        return QStringLiteral("QFrame#%1 { background-color: %2; border-radius: 20px; }").arg(name, palette::css(palette::card));
    case Look::MapPromptFilled:
        return QStringLiteral("QPushButton { background-color: %1; color: white; border: none;"
                              " border-radius: 12px; padding: 12px; font-size: 14px; font-weight: 700; }")
            .arg(p);
    case Look::MapPromptText:
        return QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                              " font-size: 14px; font-weight: 700; padding: 8px 12px; }")
            .arg(p);
    case Look::MapNotice: {
        // Reads the dark theme's snack bar whatever the map's night flag, so the notice looks the
        // same by day and by night.
        const ThemeData t = AppTheme::darkTheme();
        // The first arg call fills %1 and %2; the second fills %3, the lowest placeholder left,
        // with the integer radius. A radius of 8, for example, becomes "border-radius: 8px".
        return QStringLiteral("QFrame#%1 { background-color: %2; border-radius: %3px; }")
            .arg(name, cssColor(t.snackBar.background))
            .arg(t.snackBar.radius);
    }
    case Look::MapNoticeText:
        return QStringLiteral("color: %1; font-size: 14px;").arg(cssColor(AppTheme::darkTheme().snackBar.text));
    case Look::MapNoticeAction:
        return QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                              " font-weight: 700; padding: 6px 10px; }")
            .arg(p);
    case Look::MapStationCard:
        // The QLabel rule stops the card's labels from drawing a fill or border of their own over
        // the card.
        return QStringLiteral("QFrame#%1 { background-color: %2; border: 1px solid %3; border-radius: 16px; }"
                              "QLabel { background: transparent; border: none; }")
            .arg(name, palette::css(palette::card), palette::css(palette::outline));
    case Look::MapStationCardStar:
        return QStringLiteral("QToolButton { color: %1; font-size: 20px; border: none; }").arg(css(QColor::fromRgba(palette::warning)));
    case Look::MapStatusDot:
        return QStringLiteral("background-color: %1; border-radius: 5px;").arg(css(tone));
    case Look::MapNavigationRow:
        // Hover and focus share a primary tint written by cssRgba as rgba(…, 0.14).
        return QStringLiteral("QPushButton { color: white; text-align: left; padding: 12px 8px; font-size: 15px;"
                              " background: transparent; border: none; border-radius: 10px; }"
                              "QPushButton:hover, QPushButton:focus { background: %1; }")
            .arg(palette::cssRgba(palette::primary, 0.14));
    case Look::MapSheetTitle:
        return QStringLiteral("color: white; font-weight: 700; font-size: 17px;");
    // ---- the station list sheet ------------------------------------------------------------------
    case Look::MapListHandle:
        // A fixed literal with its own alpha byte, in #AARRGGBB form.
        return QStringLiteral("background: #55FFFFFF; border-radius: 2px;");
    case Look::MapListReset:
        return QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                              " font-weight: 600; font-size: 13px; padding: 2px 6px; }")
            .arg(p);
    case Look::MapListStrip:
        // Only the horizontal scroll bar is styled, with a 4px track and the same literal handle
        // colour as MapListHandle.
        return QStringLiteral("QScrollArea { background: transparent; }"
                              "QScrollBar:horizontal { height: 4px; background: transparent; }"
                              "QScrollBar::handle:horizontal { background: #55FFFFFF; border-radius: 2px; }");
    case Look::MapListCard:
        // The plain card uses fixed literal colours. The selected variant changes the fill to
        // palette::input and the border to primary at 1.5px.
        return QStringLiteral("QFrame#%1 { background: #1A1F29; border: 1px solid #33FFFFFF; border-radius: 18px; }").arg(name);
    case Look::MapListCardSelected:
        // %3 comes before %2 in the text, but arg fills by number: %1 is name, %2 is `p` for the
        // border and %3 is input for the fill.
        return QStringLiteral("QFrame#%1 { background: %3; border: 1.5px solid %2; border-radius: 18px; }")
            .arg(name, p, palette::css(palette::input));
    case Look::MapListStar:
    case Look::MapListStarFavourite:
        // Both star looks share one rule and differ only in colour: the favourite gets primary and
        // the plain star neutral.
        return QStringLiteral("QToolButton { color: %1; border: none; font-size: 18px; background: transparent; }")
            .arg(look == Look::MapListStarFavourite ? p : css(QColor::fromRgba(palette::neutral)));
    // ---- the station panel -------------------------------------------------------------------------
    case Look::MapPanel:
        // The fill is a fixed literal with its own alpha byte; the border is the outline colour.
        return QStringLiteral("QFrame#%1 { background: #F2161A22; border: 1px solid %2; border-radius: 18px; }")
            .arg(name, palette::css(palette::outline));
    case Look::MapPanelFilled:
        return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px;"
                              " font-weight: 700; font-size: 13px; padding: 6px 10px; }"
                              "QPushButton:focus { border: 2px solid white; }"
                              "QPushButton:disabled { background: %2; }")
            .arg(p, palette::css(palette::withAlpha(palette::primary, 0x80)));
    case Look::MapPanelOutlined:
        // A transparent button that shows focus with a 2px primary border and dims its text when
        // disabled.
        return QStringLiteral("QPushButton { background: transparent; color: white; border: 1px solid #55FFFFFF;"
                              " border-radius: 10px; font-size: 13px; padding: 6px 10px; }"
                              "QPushButton:focus { border: 2px solid %1; }"
                              "QPushButton:disabled { color: #80FFFFFF; }")
            .arg(p);
    case Look::MapPanelClose:
        // Secondary-text coloured, and white while it has focus.
        return QStringLiteral("QToolButton { color: %1; border: none; font-size: 16px; padding: 2px 6px; }"
                              "QToolButton:focus { color: white; }")
            .arg(palette::css(palette::secondaryText));
    case Look::MapPanelStatus:
        // Only the text colour follows `tone`, so the status reads in the caller's colour.
        return QStringLiteral("color: %1; font-size: 14px; font-weight: 700;").arg(css(tone));
    // ---- the driving assistant ---------------------------------------------------------------------
    case Look::MapAssistantFilled:
        // Like MapPanelFilled, but the disabled fill takes alpha 0x66 and the disabled text is
        // dimmed as well.
        return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                              " font-size: 13px; font-weight: 700; padding: 6px 12px; }"
                              "QPushButton:focus { border: 2px solid white; }"
                              "QPushButton:disabled { background: %2; color: #AAFFFFFF; }")
            .arg(p, palette::css(palette::withAlpha(palette::primary, 0x66)));
    case Look::MapAssistantOutlined:
        // %1 (primary) serves as text, border and focus border. %2 is primary at alpha 0x22 as the
        // focus fill, and %3 is primary at 0x66 for the disabled text and border.
        return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1;"
                              " border-radius: 12px; font-size: 12px; padding: 6px 10px; }"
                              "QPushButton:focus { border: 2px solid %1; background: %2; }"
                              "QPushButton:disabled { color: %3; border-color: %3; }")
            .arg(p, palette::css(palette::withAlpha(palette::primary, 0x22)), palette::css(palette::withAlpha(palette::primary, 0x66)));
    case Look::MapAssistantClose:
        // The same pattern as MapPanelClose, slightly larger, with white on focus.
        return QStringLiteral("QToolButton { color: %1; border: none; font-size: 18px; padding: 4px 8px; }"
                              "QToolButton:focus { color: white; }")
            .arg(palette::css(palette::secondaryText));
    // ---- texts -----------------------------------------------------------------------------------
    case Look::MapPromptTitle:
        return QStringLiteral("color: #FFFFFFFF; font-size: 18px; font-weight: 800;");
    case Look::MapPromptBody:
        return QStringLiteral("color: %1; font-size: 14px;").arg(palette::css(palette::secondaryText));
    case Look::MapPromptAddress:
        return QStringLiteral("color: %1; font-size: 13px;").arg(palette::css(palette::secondaryText));
    case Look::MapCardName:
        return QStringLiteral("font-size: 16px; font-weight: 800; color: white;");
    case Look::MapCaption:
        return QStringLiteral("font-size: 12px; color: %1;").arg(palette::css(palette::secondaryText));
    case Look::MapCardStatusText:
        return QStringLiteral("font-size: 12px; color: white;");
    case Look::MapBannerEmoji:
        return QStringLiteral("font-size: 24px;");
    case Look::MapDeniedTitle:
        // The denied texts clear their own background and border so they do not draw a fill or
        // border of their own.
        return QStringLiteral("font-size: 12px; font-weight: 600; color: white; background: transparent; border: none;");
    case Look::MapDeniedBody:
        return QStringLiteral("font-size: 11px; color: %1; background: transparent; border: none;")
            .arg(palette::css(palette::secondaryText));
    // ---- the list sheet's, the panel's and the driving assistant's texts ---------------------------
    case Look::MapListCount:
        return QStringLiteral("color: white; font-weight: 700; font-size: 15px;");
    case Look::MapListHint:
        return QStringLiteral("color: %1; font-size: 13px;").arg(palette::css(palette::neutral));
    case Look::MapListCardName:
        return QStringLiteral("color: white; font-weight: 700; font-size: 14px; border: none; background: transparent;");
    case Look::MapListCardBrand:
        return QStringLiteral("color: %1; font-size: 12px; border: none; background: transparent;").arg(p);
    case Look::MapListCardPrice:
        return QStringLiteral("color: white; font-size: 11px; border: none; background: transparent;");
    case Look::MapListCardPlace:
        return QStringLiteral("color: %1; font-size: 12px; border: none; background: transparent;")
            .arg(palette::css(palette::secondaryText));
    case Look::MapPanelName:
        return QStringLiteral("color: white; font-size: 16px; font-weight: 700;");
    case Look::MapPanelBrand:
        return QStringLiteral("color: %1; font-size: 13px; font-weight: 600;").arg(p);
    case Look::MapPanelSource:
        return QStringLiteral("color: %1; font-size: 11px;").arg(palette::css(palette::neutral));
    case Look::MapPanelLine:
        return QStringLiteral("color: #DDFFFFFF; font-size: 13px;");
    case Look::MapPanelFuelChip:
        // The QLabel selector limits the tinted rounded pill to labels.
        return QStringLiteral("QLabel { color: white; background: #26FFFFFF; border-radius: 9px;"
                              " padding: 3px 8px; font-size: 12px; }");
    case Look::MapAssistantCar:
        return QStringLiteral("color: %1; font-size: 26px;").arg(p);
    case Look::MapAssistantTitle:
        return QStringLiteral("color: white; font-size: 18px; font-weight: 800;");
    case Look::MapAssistantNote:
        return QStringLiteral("color: #B3FFFFFF; font-size: 12px;");
    case Look::MapAssistantObdBox:
        // The box fill is primary at alpha 0x22 behind white text.
        return QStringLiteral("color: white; background: %1; border-radius: 10px; padding: 8px 10px;"
                              " font-size: 13px;").arg(palette::css(palette::withAlpha(palette::primary, 0x22)));
    case Look::MapAssistantStation:
        return QStringLiteral("color: white; font-weight: 700; font-size: 16px;");
    case Look::MapAssistantDistance:
        return QStringLiteral("color: #CCFFFFFF; font-size: 13px;");
    case Look::MapAssistantHints:
        return QStringLiteral("color: #80FFFFFF; font-size: 11px;");
    // Looks not handled here break out of the switch and fall through to the empty return.
    default:
        break;
    }
    // An empty QString, so an unhandled look gets no style sheet.
    return {};
}

}  // namespace korvanta
