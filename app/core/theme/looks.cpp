/*
 * Turns a Look value, plus an optional accent colour and an object name, into a Qt style-sheet
 * string, and also supplies small colour-formatting helpers in the palette namespace.
 * lookStyleSheet first resolves one working colour, the accent if it is valid and primary
 * otherwise. It then fills string templates whose %n markers come from palette constants, from
 * AppTheme::darkTheme() data or from that resolved colour. Text-only styles go through
 * textStyleSheet, which appends background and border resets to a TextStyle's own CSS. Map looks
 * are passed on to mapLookStyleSheet, and a few looks call lookStyleSheet again and extend or edit
 * the result.
 */
#include "core/theme/looks.h"

#include "core/theme/map_looks.h"
#include "core/theme/palette.h"

namespace korvanta {

namespace palette {

// Builds a QColor from the packed ARGB value, then overwrites its alpha with the given fraction,
// so any alpha already in colour is discarded; setAlphaF takes a fraction from 0 to 1.
QColor withOpacity(QRgb colour, double opacity) {
    QColor c = QColor::fromRgba(colour);
    c.setAlphaF(opacity);
    return c;
}

// Writes the colour's red, green and blue bytes and the opacity into a CSS rgba() function and
// ignores colour's own alpha. Example: red 10, green 20, blue 30 with opacity 0.2 gives
// "rgba(10,20,30,0.2)"; the opacity is printed as given, not scaled to 0..255.
QString cssRgba(QRgb colour, double opacity) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(qRed(colour)).arg(qGreen(colour)).arg(qBlue(colour)).arg(opacity);
}

// Same conversion as the file-local c() below, but reachable from other files through palette; the
// packed alpha stays in the QColor handed to cssColor.
QString css(QRgb colour) { return cssColor(QColor::fromRgba(colour)); }

}  // namespace palette

namespace {

// Short local form used throughout lookStyleSheet to turn a palette constant into a style-sheet
// colour string.
QString c(QRgb colour) { return cssColor(QColor::fromRgba(colour)); }

}  // namespace

// Each ground only appends declarations after the style's CSS, so the result is always a bare
// declaration list with no selector. TextGround::none adds nothing; the others add a transparent
// background, no border, or both.
QString textStyleSheet(const TextStyle& style, TextGround ground) {
    switch (ground) {
    case TextGround::none:
        return style.css();
    case TextGround::clear:
        return style.css() + QStringLiteral(" background: transparent;");
    case TextGround::clearFrameless:
        return style.css() + QStringLiteral(" background: transparent; border: none;");
    case TextGround::frameless:
        return style.css() + QStringLiteral(" border: none;");
    }
    // Reached only when ground holds a value outside the four listed enumerators; it then behaves
    // like TextGround::none.
    return style.css();
}

// Looks are called below with a Look alone, so accentColour and name can be omitted. An invalid
// accentColour means primary is used instead. name is spliced into #%1 selectors, so those sheets
// match only the widget whose objectName equals it; looks without such a selector ignore name.
QString lookStyleSheet(Look look, const QColor& accentColour, const QString& name) {
    using namespace palette;
    // tone is the only colour that follows the caller's accent: looks built from accent, tint or
    // tone change with accentColour, while looks built from p stay on primary. For example,
    // DialogAction takes accent, but AccentFilled always uses primary whatever accentColour is.
    const QColor tone = accentColour.isValid() ? accentColour : QColor::fromRgba(primary);
    const QString accent = cssColor(tone);
    // Keeps tone's red, green and blue and sets an alpha from 0 to 255, replacing tone's own
    // alpha. tint(30) on a tone of red 200, green 100, blue 0 gives that colour at alpha 30 of
    // 255. The lambda captures tone by reference and is used only within this call.
    const auto tint = [&tone](int alpha) { return cssColor(QColor(tone.red(), tone.green(), tone.blue(), alpha)); };
    // Always primary, whatever accentColour holds; contrast with accent above.
    const QString p = c(primary);
    switch (look) {
    // ---- buttons ---------------------------------------------------------------------------
    case Look::AccentFilled:
        // White text on primary with a fixed grey disabled state. ObdScanBusy below reuses this
        // exact string and appends to it, so changes here carry over to that look as well.
        return QStringLiteral(
                   "QPushButton { background-color: %1; color: white; border: none; border-radius: 12px; padding: 10px 18px;"
                   " font-weight: bold; } QPushButton:disabled { background-color: #FF5A5A5A; color: %2; }"
                   " QPushButton:focus { border: 2px solid white; }")
            .arg(p, c(secondaryText));
    // Both outlined variants share one template. %1 appears twice and QString::arg fills every
    // occurrence, so text and border take the same primary. Only the GreyDisabled variant puts a
    // :disabled rule into %2; the plain variant fills %2 with an empty string.
    case Look::AccentOutlined:
    case Look::AccentOutlinedGreyDisabled:
        return QStringLiteral(
                   "QPushButton { background-color: transparent; color: %1; border: 1px solid %1; border-radius: 12px;"
                   " padding: 10px 18px; font-weight: bold; }%2 QPushButton:focus { border: 2px solid white; }")
            .arg(p, look == Look::AccentOutlinedGreyDisabled
                        ? QStringLiteral(" QPushButton:disabled { color: #FF8A8A8A; border-color: #FF5A5A5A; }")
                        : QString());
    // Hover lightens primary through QColor::lighter(120), which makes it 20% brighter.
    // TextActionNarrow edits this exact text, so the literal "padding: 8px 12px" must stay as
    // written or that replace quietly changes nothing.
    case Look::TextAction:
        return QStringLiteral("QPushButton { background: transparent; border: none; color: %1;"
                              " padding: 8px 12px; font-size: 14px; font-weight: 600; }"
                              " QPushButton:hover { color: %2; }")
            .arg(p, cssColor(QColor::fromRgba(primary).lighter(120)));
    // Text follows the accent; focus and hover share one rounded hoverTint background, so keyboard
    // focus looks the same as pointer hover.
    case Look::DialogAction:
        return QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 8px 12px;"
                              " font-weight: 600; } QPushButton:focus, QPushButton:hover { background: %2;"
                              " border-radius: 10px; }")
            .arg(accent, c(hoverTint));
    // A filled button in the caller's accent with fixed dark text; only the disabled state changes
    // the background.
    case Look::DialogActionEmphasised:
        return QStringLiteral("QPushButton { background: %1; color: #FF000000; border: none; border-radius: 10px;"
                              " padding: 8px 16px; font-weight: 600; } QPushButton:disabled { background: #55FFFFFF; }")
            .arg(accent);
    // Frameless, larger-text link in primary; it has no focus rule of its own.
    case Look::RetryLink:
        return QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                              " font-size: 15px; font-weight: 600; padding: 8px; }")
            .arg(p);
    // Has no %n markers, so no arg call is needed; hover and focus share one highlight, and the
    // text is aligned left.
    case Look::SheetActionRow:
        return QStringLiteral("QPushButton { background: transparent; border: none; text-align: left; }"
                              "QPushButton:hover, QPushButton:focus { background-color: #FF2A2A2A; }");
    // Cancel takes the secondary text colour from the palette, while ConfirmAccept below takes the
    // caller's accent and a heavier weight; both stay frameless with the same padding.
    case Look::ConfirmCancel:
        return QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                              " padding: 8px 12px; font-size: 14px; }")
            .arg(c(secondaryText));
    case Look::ConfirmAccept:
        return QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                              " padding: 8px 12px; font-size: 14px; font-weight: 600; }")
            .arg(accent);
    // ---- the road pages ----------------------------------------------------------------------
    case Look::RoadFilledButton:
        // The road-page filled button follows accent, while RoadDialogAccept below has almost the
        // same shape but always uses primary.
        return QStringLiteral("QPushButton { background-color: %1; color: #FFFFFFFF; border: none; border-radius: 10px;"
                              " padding: 8px 14px; font-size: 13px; font-weight: 600; }"
                              " QPushButton:focus { border: 2px solid #FFFFFFFF; }")
            .arg(accent);
    case Look::RoadOutlinedButton:
        // Hover fills with tint(30), the accent at alpha 30 of 255; focus thickens the border to
        // 2px in that same accent, and %1 fills all three places.
        return QStringLiteral("QPushButton { background-color: transparent; color: %1; border: 1px solid %1;"
                              " border-radius: 10px; padding: 6px 10px; font-size: 12px; font-weight: 600; }"
                              " QPushButton:focus { border: 2px solid %1; }"
                              " QPushButton:hover { background-color: %2; }")
            .arg(accent, tint(30));
    case Look::RoadTextButton:
        // Having no frame, the button shows focus by underlining its text.
        return QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 8px 12px;"
                              " font-size: 14px; font-weight: 600; } QPushButton:focus { text-decoration: underline; }")
            .arg(p);
    case Look::RoadDialogAccept:
        return QStringLiteral("QPushButton { background-color: %1; color: #FFFFFFFF; border: none; border-radius: 10px;"
                              " padding: 8px 16px; font-size: 14px; font-weight: 600; }"
                              " QPushButton:focus { border: 2px solid #FFFFFFFF; }")
            .arg(p);
    case Look::RoadLink:
        // Zero padding and left alignment let this button sit in line with surrounding text; focus
        // is shown by underlining.
        return QStringLiteral("QPushButton { background: transparent; border: none; color: %1; font-size: 14px;"
                              " text-align: left; padding: 0; } QPushButton:focus { text-decoration: underline; }")
            .arg(p);
    case Look::RoadContactSend:
        // Only the focused state draws a frame, a 1px primary border with rounded corners.
        return QStringLiteral("QPushButton { background: transparent; border: none; padding: 6px; }"
                              " QPushButton:focus { border: 1px solid %1; border-radius: 8px; }")
            .arg(p);
    case Look::RoadBarAction:
        // Aimed at QToolButton rather than QPushButton; hover and focus share the hoverTint
        // background.
        return QStringLiteral("QToolButton { background: transparent; border: none; padding: 6px; border-radius: 18px; }"
                              " QToolButton:hover, QToolButton:focus { background-color: %1; }")
            .arg(c(hoverTint));
    case Look::RoadChip: {
        // Colours come from primary through accentTone, not from tone, so this chip ignores
        // accentColour. The on state is matched on the widget's dynamic property state; Qt
        // evaluates property selectors when a widget is polished, so after changing that property
        // the widget must be re-polished before the look follows. Off chips use a dark fill at
        // alpha 230 and a white border at alpha 40.
        const QColor accentTone = QColor::fromRgba(primary);
        return QStringLiteral("QPushButton { background-color: %1; color: #FFFFFFFF; border: 1px solid %2; border-radius: 16px;"
                              " padding: 6px 12px; font-size: 13px; font-weight: 500; }"
                              " QPushButton[state=\"on\"] { background-color: %3; border: 1px solid %4; font-weight: 600; }"
                              " QPushButton:focus { border: 2px solid #FFFFFFFF; }")
            .arg(cssColor(QColor(0x2A, 0x2A, 0x2E, 230)), cssColor(QColor(255, 255, 255, 40)),
                 cssColor(QColor(accentTone.red(), accentTone.green(), accentTone.blue(), 90)), p);
    }
    case Look::RoadCard:
        // The border checks accentColour itself rather than tone: with a valid accent it is
        // tint(110), otherwise white at alpha 28. The fill stays the same in both cases.
        return QStringLiteral("QFrame#%1 { background-color: %2; border: 1px solid %3; border-radius: 16px; }")
            .arg(name, cssColor(QColor(0x1A, 0x1A, 0x1E, 235)),
                 accentColour.isValid() ? tint(110) : cssColor(QColor(255, 255, 255, 28)));
    case Look::RoadResultCard:
        return QStringLiteral("QFrame#%1 { background-color: #EB1A1A1E; border: 1px solid #1CFFFFFF; border-radius: 16px; }")
            .arg(name);
    case Look::RoadResultCardFocusable:
        // Same frame as RoadResultCard, plus a primary border on focus; %1 appears in both
        // selectors and arg fills both with name.
        return QStringLiteral("QFrame#%1 { background-color: #EB1A1A1E; border: 1px solid #1CFFFFFF; border-radius: 16px; }"
                              " QFrame#%1:focus { border: 1px solid %2; }")
            .arg(name, p);
    case Look::RoadSearchField:
        // Scoped by objectName, so widgets inside the field are not matched by this selector and
        // keep their own looks.
        return QStringLiteral("QWidget#%1 { background-color: %2; border-radius: 12px; }").arg(name, c(input));
    case Look::RoadSearchInput:
        return QStringLiteral("QLineEdit { background: transparent; border: none; color: #FFFFFFFF; font-size: 15px;"
                              " padding: 10px 4px; }");
    case Look::RoadSearchTile:
        // Tiles are transparent until hovered or focused, when they take the hoverTint fill; all
        // three selectors are narrowed to the named button.
        return QStringLiteral("QPushButton#%1 { background: transparent; border: none; border-radius: 10px; }"
                              " QPushButton#%1:hover, QPushButton#%1:focus { background-color: %2; }")
            .arg(name, c(hoverTint));
    case Look::RoadBanner:
        // Fill and border are both the accent, at alpha 34 and 150 of 255 through tint.
        return QStringLiteral("QWidget#%1 { background-color: %2; border: 1px solid %3; border-radius: 16px; }")
            .arg(name, tint(34), tint(150));
    case Look::RoadBadge:
        // Fill is the accent at alpha 40 of 255.
        return QStringLiteral("QWidget#%1 { background-color: %2; border-radius: 8px; }").arg(name, tint(40));
    case Look::RoadInitialBadge:
        // The fill is primary at opacity 0.25 through withOpacity, so this badge ignores
        // accentColour.
        return QStringLiteral("QLabel { background-color: %1; color: #FFFFFFFF; border-radius: 17px;"
                              " font-size: 15px; font-weight: 700; }")
            .arg(cssColor(withOpacity(primary, 0.25)));
    case Look::RoadShareMessage:
        // Two blocks share the QLabel selector; Qt merges them, and where both set the background
        // at equal specificity the later declaration applies.
        return QStringLiteral("QLabel { color: %1; font-size: 14px; font-weight: 400; background: transparent; }"
                              " QLabel { background-color: #14FFFFFF; border-radius: 10px; padding: 10px; }")
            .arg(c(secondaryText));
    case Look::RoadRadiusSlider:
        // The handle's -6px vertical margin lets the 16px handle overhang the 4px groove evenly:
        // (16 - 4) / 2 = 6 on each side.
        return QStringLiteral(
                   "QSlider::groove:horizontal { height: 4px; background: #33FFFFFF; border-radius: 2px; }"
                   " QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }"
                   " QSlider::handle:horizontal { background: %1; width: 16px; height: 16px; margin: -6px 0; border-radius: 8px; }"
                   " QSlider::handle:horizontal:focus { border: 2px solid #FFFFFFFF; }")
            .arg(p);
    case Look::RoadChipStrip:
        // Only the horizontal scroll bar is thinned to 4px; the scroll area itself is made
        // transparent.
        return QStringLiteral("QScrollArea { background: transparent; } QScrollBar:horizontal { height: 4px; }");
    case Look::RoadSheetPanel:
        // Only the top two corners are rounded; the fill always reads AppTheme::darkTheme()'s
        // bottom-sheet background.
        return QStringLiteral("QWidget#%1 { background-color: %2; border-top-left-radius: 20px;"
                              " border-top-right-radius: 20px; }")
            .arg(name, cssColor(AppTheme::darkTheme().bottomSheet.background));
    case Look::RoadSheetHandle:
        // A bare declaration list with no selector, like the other handle and divider looks below.
        return QStringLiteral("background-color: #66FFFFFF; border-radius: 2px;");
    case Look::RoadDialogBox:
        // Background always comes from the dark theme's dialog settings and never follows
        // accentColour.
        return QStringLiteral("QWidget#%1 { background-color: %2; border-radius: 20px; }")
            .arg(name, cssColor(AppTheme::darkTheme().dialog.background));
    case Look::SheetBody:
        // Clears only the named widget's background, leaving its children's looks untouched.
        return QStringLiteral("QWidget#%1 { background: transparent; }").arg(name);
    // ---- the feed ------------------------------------------------------------------------
    case Look::FeedFilledButton:
        // These feed colours use six-digit hex with no alpha part, unlike the eight-digit values
        // in the road looks.
        return QStringLiteral("QPushButton { background-color: %1; color: #FFFFFF; border: none; border-radius: 12px;"
                              " padding: 8px 16px; font-size: 14px; font-weight: 600; }"
                              " QPushButton:disabled { background-color: #5A3A26; color: %2; }"
                              " QPushButton:focus { border: 2px solid #FFFFFF; }")
            .arg(p, c(secondaryText));
    case Look::FeedOutlinedButton:
        // Text and border share primary through the repeated %1; when disabled both switch to
        // muted colours.
        return QStringLiteral("QPushButton { background-color: transparent; color: %1; border: 1px solid %1;"
                              " border-radius: 12px; padding: 8px 12px; font-size: 13px; font-weight: 600; }"
                              " QPushButton:disabled { color: %2; border-color: #3A3A3A; }"
                              " QPushButton:focus { border: 2px solid #FFFFFF; }")
            .arg(p, c(mutedText));
    case Look::FeedFlatButton:
        // Frameless, so focus is shown by underlining; the disabled text uses the muted palette
        // colour.
        return QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 8px 12px;"
                              " font-size: 14px; font-weight: 600; } QPushButton:disabled { color: %2; }"
                              " QPushButton:focus { text-decoration: underline; }")
            .arg(p, c(mutedText));
    case Look::FeedChoiceChip:
        // The checked rule needs a checkable QPushButton. Its fill is primary at opacity 0.2
        // through cssRgba, and %4 is used twice so text and border both become primary.
        return QStringLiteral("QPushButton { background-color: %1; color: #E0E0E0; border: 1px solid %2; border-radius: 12px;"
                              " padding: 6px 8px; font-size: 13px; }"
                              " QPushButton:checked { background-color: %3; color: %4; border-color: %4; font-weight: 600; }"
                              " QPushButton:focus { border: 2px solid #FFFFFF; }")
            .arg(c(input), c(outline), cssRgba(primary, 0.2), p);
    case Look::FeedFilterBar:
        return QStringLiteral("QFrame#%1 { background-color: %2; border-radius: 12px; }").arg(name, c(input));
    case Look::FeedFilterSegment:
        // Every segment gets the base rule; the state property then selects one of two blocks, and
        // an off segment gains white text on focus. A segment whose state is neither "on" nor
        // "off" matches the base rule alone.
        return QStringLiteral("QPushButton { border: none; margin: 4px; padding: 0 2px; font-size: 13px; }"
                              " QPushButton[state=\"on\"] { background-color: %1; color: #FFFFFF; border-radius: 10px;"
                              " font-weight: 600; }"
                              " QPushButton[state=\"off\"] { background: transparent; color: %2; font-weight: 400; }"
                              " QPushButton[state=\"off\"]:focus { color: #FFFFFF; }")
            .arg(p, c(secondaryText));
    case Look::FeedChatCard:
        // The border is primary at opacity 0.25, written as an rgba() fraction.
        return QStringLiteral("QFrame#%1 { background-color: %2; border: 1px solid %3; border-radius: 12px; }")
            .arg(name, c(input), cssRgba(primary, 0.25));
    case Look::FeedList:
        // The second selector reaches the scroll area's viewport and the content widget inside it,
        // two levels down, so neither of them paints over the transparent background.
        return QStringLiteral("QScrollArea#%1, QScrollArea#%1 > QWidget > QWidget { background: transparent; }").arg(name);
    case Look::TransparentScrollAreaContent:
        // Same as FeedList but unscoped, so it matches every scroll area under the widget the
        // sheet is set on.
        return QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    case Look::FeedFormHint:
        // background: transparent comes first and background-color second, so the fill that
        // applies is primary at 0.1, with a border of primary at 0.3.
        return QStringLiteral("color: #ffe0e0e0; font-size: 13px;  background: transparent; background-color: %1;"
                              " border: 1px solid %2; border-radius: 12px; padding: 12px;")
            .arg(cssRgba(primary, 0.1), cssRgba(primary, 0.3));
    case Look::FeedLocationCard:
        // Text is left-aligned inside the named button; focus thickens the border to 2px white.
        return QStringLiteral("QPushButton#%1 { background-color: %2; border: 1px solid %3;"
                              " border-radius: 12px; text-align: left; } QPushButton#%1:focus {"
                              " border: 2px solid #FFFFFF; }")
            .arg(name, c(card), c(outline));
    case Look::FeedWaitSlider:
        // The -7px margin centres the 18px handle on the 4px groove: (18 - 4) / 2 = 7.
        return QStringLiteral("QSlider::groove:horizontal { height: 4px; background: #3A3A3A; border-radius: 2px; }"
                              " QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }"
                              " QSlider::handle:horizontal { background: %1; width: 18px; height: 18px; margin: -7px 0;"
                              " border-radius: 9px; }")
            .arg(p);
    case Look::FeedWaitBadge:
        // Text is primary and the fill primary at 0.15; as in FeedFormHint, the later
        // background-color sets the fill.
        return QStringLiteral("color: %1; font-size: 13px; font-weight: 700; background: transparent; background-color: %2;"
                              " border-radius: 10px; padding: 4px 10px;")
            .arg(p, cssRgba(primary, 0.15));
    case Look::FeedDescription:
        return QStringLiteral("QPlainTextEdit { background-color: %1; color: #FFFFFF; border: 1px solid %2;"
                              " border-radius: 12px; padding: 8px; font-size: 14px; }")
            .arg(c(input), c(outline));
    case Look::FeedLineField:
    case Look::FeedTextField:
    case Look::FeedComboField: {
        // The three field looks share this body and differ only in the selector that wraps it. The
        // body's own markers are filled here first, so the later wrapping arg only inserts
        // finished text.
        const QString field = QStringLiteral(
                                  "background-color: %1; color: #FFFFFF; border: 1px solid %2; border-radius: 12px; padding: 8px;"
                                  " font-size: 14px; selection-background-color: %3;")
                                  .arg(c(input), c(outline), p);
        // Early returns pick the wrapper; anything reaching the last return is FeedComboField,
        // which also colours its drop-down list.
        if (look == Look::FeedLineField) return QStringLiteral("QLineEdit { %1 }").arg(field);
        if (look == Look::FeedTextField) return QStringLiteral("QPlainTextEdit { %1 }").arg(field);
        return QStringLiteral("QComboBox { %1 } QComboBox QAbstractItemView { background-color: %2;"
                              " color: #FFFFFF; selection-background-color: %3; }")
            .arg(field, c(input), p);
    }
    case Look::FeedSheetPanel:
    case Look::FeedDialogPanel:
        // Sheet and dialog panels share everything but the corner rule passed as %4: the sheet
        // rounds only its top two corners, the dialog all four. Setting add-line and sub-line
        // height to 0 hides the scroll bar's step buttons.
        return QStringLiteral("QFrame#%1 { background-color: %2; border: 1px solid %3; %4 }"
                              " QLabel { color: #FFFFFF; background: transparent; border: none; }"
                              " QScrollBar:vertical { background: transparent; width: 6px; margin: 2px; }"
                              " QScrollBar::handle:vertical { background: #4A4A4A; border-radius: 3px; min-height: 24px; }"
                              " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                              " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(name, c(card), c(outline),
                 look == Look::FeedSheetPanel ? QStringLiteral("border-top-left-radius: 20px; border-top-right-radius: 20px;")
                                              : QStringLiteral("border-radius: 20px;"));
    case Look::FeedNotice:
        // The fill is the accent only when accentColour is valid; otherwise a fixed grey rather
        // than primary, because the test reads accentColour and not tone.
        return QStringLiteral("QFrame#%1 { background-color: %2; border-radius: 8px; }"
                              " QLabel { color: #FFFFFF; font-size: 14px; background: transparent; }")
            .arg(name, accentColour.isValid() ? accent : QStringLiteral("#ff323232"));
    case Look::FeedCommentInput:
        // Borderless input on the palette input colour.
        return QStringLiteral("QLineEdit { background-color: %1; color: #FFFFFF; border: none;"
                              " border-radius: 12px; padding: 10px 12px; font-size: 14px; }")
            .arg(c(input));
    case Look::FeedCommentAvatar:
        // Fill is primary at 0.2 and text plain primary, so the avatar ignores accentColour.
        return QStringLiteral("background-color: %1; color: %2; border-radius: 14px; font-weight: 700;")
            .arg(cssRgba(primary, 0.2), p);
    case Look::FeedStationRow:
        // Scoped by name; hover and focus share a fixed grey highlight.
        return QStringLiteral("QPushButton#%1 { background: transparent; border: none;"
                              " text-align: left; } QPushButton#%1:hover,"
                              " QPushButton#%1:focus { background-color: #262626; }")
            .arg(name);
    case Look::FeedStationIcon:
        // Fill is primary at opacity 0.12.
        return QStringLiteral("background-color: %1; border-radius: 10px;").arg(cssRgba(primary, 0.12));
    case Look::FeedSheetHandle:
        return QStringLiteral("background-color: #555555; border-radius: 2px;");
    case Look::Divider:
        // Takes the outline colour, so it matches the borders of the feed cards.
        return QStringLiteral("background-color: %1;").arg(c(outline));
    case Look::FeedPostCard:
        // Frame of a named post card with a thin outline border and rounded corners.
        return QStringLiteral("QFrame#%1 { background-color: %2; border: 0.5px solid %3; border-radius: 16px; }")
            .arg(name, c(card), c(outline));
    case Look::FeedPostAvatar:
        // Builds the rgba text inline from tone instead of calling cssRgba, which accepts only a
        // packed QRgb; this way the fill follows accentColour at opacity 0.2.
        return QStringLiteral("background-color: %1; color: %2; border-radius: 18px; font-size: 16px; font-weight: 700;")
            .arg(QStringLiteral("rgba(%1,%2,%3,%4)").arg(tone.red()).arg(tone.green()).arg(tone.blue()).arg(0.2), accent);
    case Look::FeedAuthorBadge:
        return QStringLiteral("color: %1; background-color: %2; border-radius: 6px; padding: 1px 6px;"
                              " font-size: 9px; font-weight: 700; letter-spacing: 0.5px; background: transparent;")
            .arg(accent, QStringLiteral("rgba(%1,%2,%3,%4)").arg(tone.red()).arg(tone.green()).arg(tone.blue()).arg(0.15));
    case Look::FeedStatusChip: {
        // chipTint copies tone and then sets its alpha from a fraction; alphaF() reads it back, so
        // the printed alpha is a fraction near 0.12, not necessarily the exact literal, because
        // QColor stores alpha at fixed precision.
        QColor chipTint = tone;
        chipTint.setAlphaF(0.12f);
        return QStringLiteral("QFrame#%1 { background-color: %2; border-radius: 8px; }")
            .arg(name, QStringLiteral("rgba(%1,%2,%3,%4)")
                           .arg(chipTint.red())
                           .arg(chipTint.green())
                           .arg(chipTint.blue())
                           .arg(chipTint.alphaF()));
    }
    case Look::FeedPostAction:
        // Hover and focus have separate fills: a fixed grey on hover and the outline colour on
        // focus.
        return QStringLiteral("QPushButton { color: %1; background: transparent; border: none; border-radius: 8px;"
                              " font-size: 11px; font-weight: 500; padding: 8px 4px; }"
                              " QPushButton:hover { background-color: #262626; }"
                              " QPushButton:focus { background-color: %2; }")
            .arg(c(mutedText), c(outline));
    case Look::FeedPostDivider:
        return QStringLiteral("background-color: %1; border: none;").arg(c(outline));
    case Look::FeedPostMenu:
        // Styles a QMenu; items get wide padding and a minimum height, and the selected item a
        // fixed grey fill.
        return QStringLiteral("QMenu { background-color: %1; color: #FFFFFF; border: 1px solid %2; }"
                              " QMenu::item { padding: 14px 24px; min-height: 20px; }"
                              " QMenu::item:selected { background-color: #333333; }")
            .arg(c(input), c(outline));
    case Look::FlatToolButton:
        return QStringLiteral("QToolButton { border: none; background: transparent; }");
    case Look::BlackGround:
        // The ID selector keeps the black fill on the named widget alone; a plain QWidget selector
        // would also match its children.
        return QStringLiteral("QWidget#%1 { background-color: #000000; }").arg(name);
    // ---- the profile pages -----------------------------------------------------------------
    case Look::ProfileWideFilled:
        return QStringLiteral("QPushButton { background: %1; color: #FFFFFFFF; border: none; border-radius: 12px;"
                              " font-size: 15px; font-weight: 600; }"
                              "QPushButton:disabled { background: #33FFFFFF; color: #99FFFFFF; }"
                              "QPushButton:focus { border: 2px solid #FFFFFFFF; }")
            .arg(p);
    case Look::ProfileWideOutlined:
        // Hover and focus recolour only the border, to primary; the fill stays transparent.
        return QStringLiteral("QPushButton { background: transparent; color: #FFFFFFFF; border: 1px solid #55FFFFFF;"
                              " border-radius: 12px; font-size: 15px; font-weight: 600; }"
                              "QPushButton:focus, QPushButton:hover { border-color: %1; }")
            .arg(p);
    case Look::ProfileEditButton:
        // Hover lightens primary through lighter(112), making it 12% brighter.
        return QStringLiteral("QPushButton { background: %1; color: #FFFFFFFF; border: none; border-radius: 12px;"
                              " font-size: 16px; font-weight: 600; padding: 0 16px; }"
                              "QPushButton:hover { background: %2; }"
                              "QPushButton:focus { border: 2px solid #FFFFFFFF; }")
            .arg(p, cssColor(QColor::fromRgba(primary).lighter(112)));
    case Look::ProfileSaveAction:
        // Disabled text is dimmed; hover and focus add a rounded hoverTint background.
        return QStringLiteral("QPushButton { background: transparent; color: %1; border: none; font-size: 15px;"
                              " font-weight: 700; padding: 8px 12px; }"
                              "QPushButton:disabled { color: #88FFFFFF; }"
                              "QPushButton:focus, QPushButton:hover { background: %2; border-radius: 10px; }")
            .arg(p, c(hoverTint));
    case Look::ProfileCameraButton:
        // The border takes the palette's night colour and turns white on focus.
        return QStringLiteral("QToolButton { background: %1; border: 2px solid %2; border-radius: 18px;"
                              " padding: 6px; } QToolButton:focus { border-color: #FFFFFFFF; }")
            .arg(p, c(night));
    case Look::MultilineField: {
        // All three colours come from the dark theme's input settings, with a 2px border on focus;
        // none of them follow accentColour.
        const ThemeData t = AppTheme::darkTheme();
        return QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: 12px;"
                              " padding: 6px 10px; color: #FFFFFFFF; }"
                              "QPlainTextEdit:focus { border: 2px solid %3; }")
            .arg(cssColor(t.input.fill), cssColor(t.input.enabledBorder), cssColor(t.input.focusedBorder));
    }
    case Look::ProfileRetry:
        return QStringLiteral("QPushButton { background: transparent; color: %1; border: none; font-weight: 600; }").arg(p);
    case Look::ProfileIdButton:
        // Monospace text in the secondary colour, with a rounded hoverTint fill on hover or focus.
        return QStringLiteral("QPushButton { background: transparent; border: none; color: %1;"
                              " font-family: monospace; padding: 2px 6px; }"
                              "QPushButton:focus, QPushButton:hover { background: %2; border-radius: 8px; }")
            .arg(c(secondaryText), c(hoverTint));
    case Look::FaintLine:
        return QStringLiteral("background: #33FFFFFF;");
    case Look::StatusDot:
        // Both status dots follow the accent and differ only in corner radius.
        return QStringLiteral("background: %1; border-radius: 4px;").arg(accent);
    case Look::StatusDotLarge:
        return QStringLiteral("background: %1; border-radius: 5px;").arg(accent);
    // ---- the fuel hero page ------------------------------------------------------------------
    case Look::HeroFlatButton:
        // Frameless primary text that gains a rounded hoverTint fill on hover or focus.
        return QStringLiteral("QPushButton { background: transparent; color: %1; border: none; font-weight: 600;"
                              " padding: 6px 12px; } QPushButton:focus, QPushButton:hover { background: %2;"
                              " border-radius: 10px; }")
            .arg(p, c(hoverTint));
    case Look::HeroFilledButton:
        // Disabled state swaps to fixed translucent fill and text; focus adds a 2px white border.
        return QStringLiteral("QPushButton { background: %1; color: #FFFFFFFF; border: none; border-radius: 12px;"
                              " font-size: 15px; font-weight: 600; padding: 0 16px; }"
                              "QPushButton:disabled { background: #44FFFFFF; color: #AAFFFFFF; }"
                              "QPushButton:focus { border: 2px solid #FFFFFFFF; }")
            .arg(p);
    case Look::HeroOutlinedButton:
        return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1; border-radius: 10px;"
                              " padding: 8px; font-weight: 600; }")
            .arg(p);
    case Look::HeroProofType: {
        const ThemeData t = AppTheme::darkTheme();
        // %3 is used twice, so primary marks both the focused border and the selected item in the
        // drop-down list. The 36px right padding leaves room for the 28px drop-down subcontrol
        // placed at the centre right.
        return QStringLiteral("QComboBox { background: %1; color: #FFFFFFFF; border: 1px solid %2; border-radius: 12px;"
                              " padding: 6px 36px 6px 12px; } QComboBox:focus { border: 2px solid %3; }"
                              "QComboBox::drop-down { border: none; width: 28px; subcontrol-origin: padding;"
                              " subcontrol-position: center right; background: transparent; }"
                              "QComboBox QAbstractItemView { background: %4; color: #FFFFFFFF;"
                              " selection-background-color: %3; }")
            .arg(cssColor(t.input.fill), cssColor(t.input.enabledBorder), p, c(card));
    }
    case Look::HeroProgress:
        // Track and chunk share a 5px radius.
        return QStringLiteral("QProgressBar { background: #33FFFFFF; border: none; border-radius: 5px; }"
                              "QProgressBar::chunk { background: %1; border-radius: 5px; }")
            .arg(p);
    case Look::HeroLeaderboardPlace:
        // With a valid accentColour the label gets black text on the accent; without one, white
        // text on a fixed translucent fill. The arg call binds to the second literal only, so
        // textStyleSheet's output is never scanned for %n markers.
        return textStyleSheet(TextStyle{13, 700, accentColour.isValid() ? QColor(0xFF000000) : QColor(Qt::white)}) +
               QStringLiteral(" border-radius: 14px; background: %1;")
                   .arg(accentColour.isValid() ? accent : QStringLiteral("#33FFFFFF"));
    case Look::HeroShareText:
        return QStringLiteral("QTextEdit { background: transparent; border: none; color: #FFFFFFFF; font-size: 14px; }");
    case Look::FaintDivider:
        return QStringLiteral("background: #22FFFFFF;");
    // ---- chat, notifications, analytics --------------------------------------------------------
    case Look::ChatBarButton:
    // The two chat bar buttons are identical except that the plain one uses white text and the
    // Accent one primary.
    case Look::ChatBarButtonAccent:
        return QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                              " font-size: 14px; font-weight: 600; padding: 6px 10px; }"
                              "QPushButton:focus { text-decoration: underline; }")
            .arg(look == Look::ChatBarButton ? QStringLiteral("white") : p);
    case Look::PlainToolButton:
        return QStringLiteral("QToolButton { background: transparent; border: none; padding: 6px; }");
    case Look::StatusLine:
        // Fill and border are the accent at fractional strengths turned into 0..255: qRound(0.12 *
        // 255) = qRound(30.6) = 31 and qRound(0.35 * 255) = qRound(89.25) = 89.
        return QStringLiteral("QWidget#%1 { background-color: %2; border: 1px solid %3; border-radius: 10px; }")
            .arg(name, tint(qRound(0.12 * 255)), tint(qRound(0.35 * 255)));
    case Look::ChatSosBanner:
        // The template writes %3 before %2, but multi-argument arg fills markers by number, not by
        // position: name goes to %1, c(error) to the border's %2, and the faded withAlpha(error,
        // 20) to the background's %3.
        return QStringLiteral("QWidget#%1 { background-color: %3;"
                              " border: 1px solid %2; border-radius: 12px; }")
            .arg(name, c(error), c(withAlpha(error, 20)));
    case Look::ChatSosButton:
        // A filled button in the palette error colour with bold white text.
        return QStringLiteral("QPushButton { background-color: %1; color: white; border: none;"
                              " border-radius: 10px; padding: 8px 14px; font-weight: 700; }")
            .arg(c(error));
    case Look::ChatSearchField:
        return QStringLiteral("QLineEdit { border-radius: 14px; padding: 8px 10px; font-size: 14px; }");
    case Look::ChatSelectionBar:
        return QStringLiteral("QWidget#%1 { background-color: %2; }").arg(name, c(card));
    case Look::ChatRoomCheck:
        // Only the checked indicator is filled, in primary.
        return QStringLiteral("QCheckBox { padding-left: 12px; }"
                              "QCheckBox::indicator:checked { background-color: %1; border-radius: 4px; }")
            .arg(p);
    case Look::ChatComposer:
        return QStringLiteral("QPlainTextEdit { border-radius: 18px; padding: 6px 10px; font-size: 15px; }");
    case Look::ChatSendButton:
        // Filled primary tool button with a large corner radius.
        return QStringLiteral("QToolButton { background-color: %1; border: none; border-radius: 22px; }").arg(p);
    case Look::ChatRoomCount:
        // The state property value "down" switches the count to the error colour; as with other
        // property selectors, a change to state shows only after the widget is re-polished.
        return QStringLiteral("QLabel { color: %1; font-size: 12px; } QLabel[state=\"down\"] { color: %2; }")
            .arg(c(secondaryText), c(error));
    case Look::TransparentList:
        return QStringLiteral("QListView { background: transparent; border: none; }");
    case Look::UnreadDot:
        return QStringLiteral("background-color: %1; border-radius: 4px;").arg(p);
    case Look::NotificationsMarkAll:
        return QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                              " font-size: 13px; font-weight: 600; padding: 6px 8px; }")
            .arg(p);
    case Look::AnalyticsPeriod:
        // %1 is used twice, so the text and the focus border are both primary.
        return QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                              " font-weight: 700; font-size: 14px; padding: 6px; }"
                              "QPushButton:focus { border: 1px solid %1; border-radius: 8px; }")
            .arg(p);
    case Look::AnalyticsChangeBadge:
        // Uses QColor::name formats instead of cssColor: tone.name() writes #RRGGBB, dropping
        // tone's alpha, and name(QColor::HexArgb) writes #AARRGGBB, here with alpha 40 for the
        // background.
        return QStringLiteral("color: %1; font-size: 12px; font-weight: 700; border: none;"
                              " background: %2; border-radius: 8px; padding: 2px 6px;")
            .arg(tone.name(), QColor(tone.red(), tone.green(), tone.blue(), 40).name(QColor::HexArgb));
    case Look::AnalyticsPump:
        // name() writes #RRGGBB, so success's packed alpha is dropped and the background is
        // opaque.
        return QStringLiteral("font-size: 22px; background: %1; border-radius: 10px; padding: 6px; border: none;")
            .arg(QColor::fromRgba(success).name());
    case Look::AnalyticsSectionTitle:
        return QStringLiteral("color: white; font-size: 16px; font-weight: 600; margin-top: 8px;");
    // ---- moderation, OBD, vehicle, loyalty -----------------------------------------------------
    case Look::ModerationReportCard:
        return QStringLiteral("QWidget#%1 { background-color: %2; border-radius: 12px; }"
                              "QWidget#%1:focus { border: 1px solid %3; }")
            .arg(name, c(input), p);
    case Look::ModerationReasonChip:
        // The rgba alpha here is an integer: qRound(0.15 * 255) = qRound(38.25) = 38, with text in
        // the accent.
        return QStringLiteral("QLabel#%1 { color: %2; font-size: 10px; font-weight: 600;"
                              " background-color: %3; border-radius: 6px; padding: 3px 7px; }")
            .arg(name, accent,
                 QStringLiteral("rgba(%1, %2, %3, %4)").arg(tone.red()).arg(tone.green()).arg(tone.blue()).arg(qRound(0.15 * 255)));
    case Look::ModerationTintedBox:
        // Uses tone's own alpha unscaled, so with no valid accentColour the box takes primary's
        // packed alpha.
        return QStringLiteral("QWidget#%1 { background-color: %2; border-radius: 8px; }")
            .arg(name, QStringLiteral("rgba(%1, %2, %3, %4)").arg(tone.red()).arg(tone.green()).arg(tone.blue()).arg(tone.alpha()));
    case Look::ModerationTabs:
        // Unselected tabs keep a transparent 2px bottom border, so when a tab becomes selected and
        // turns it primary, its border thickness does not change.
        return QStringLiteral("QTabBar::tab { color: %1; background: transparent; padding: 10px 6px; border: none;"
                              " border-bottom: 2px solid transparent; font-size: 13px; }"
                              "QTabBar::tab:selected { color: %2; border-bottom: 2px solid %2; font-weight: 600; }")
            .arg(c(secondaryText), p);
    case Look::ModerationDismiss:
        // Outline in the muted colour with white text; ModerationReview below is the filled
        // primary counterpart.
        return QStringLiteral("QPushButton { color: white; background: transparent; border: 1px solid %1;"
                              " border-radius: 10px; padding: 10px; }")
            .arg(c(mutedText));
    case Look::ModerationReview:
        return QStringLiteral("QPushButton { color: white; background-color: %1; border: none;"
                              " border-radius: 10px; padding: 10px; font-weight: 600; }")
            .arg(p);
    case Look::ObdScanBusy:
        // Appends a second QPushButton rule after the full AccentFilled sheet; at equal
        // specificity the later padding-left of 40px replaces the left part of the earlier
        // padding.
        return lookStyleSheet(Look::AccentFilled) + QStringLiteral(" QPushButton { padding-left: 40px; }");
    case Look::ObdIconButton:
        // Focus draws a 2px white border on an otherwise frameless tool button.
        return QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 8px; padding: 4px; }"
                              " QToolButton:focus { border: 2px solid white; }");
    case Look::AccentPill:
        // A bare declaration list: white bold text on a primary pill.
        return QStringLiteral("color: white; background-color: %1; border-radius: 10px; padding: 4px 10px;"
                              " font-size: 12px; font-weight: bold;")
            .arg(p);
    case Look::FormPanelSheet:
    case Look::FormPanelDialog:
    case Look::FormPanelDialogWithFields: {
        // The theme's own rules first: the panel lies over the host's window, outside the view that
        // carries the application's style.
        const ThemeData t = AppTheme::darkTheme();
        // FormPanelDialog and FormPanelDialogWithFields share the dialog radius and background;
        // only FormPanelSheet takes the bottom sheet's top radius and rounds just its top two
        // corners.
        const bool dialog = look != Look::FormPanelSheet;
        const int radius = dialog ? t.dialog.radius : t.bottomSheet.topRadius;
        const QString corners = dialog ? QStringLiteral("border-radius: %1px;").arg(radius)
                                       : QStringLiteral("border-top-left-radius: %1px; border-top-right-radius: %1px;").arg(radius);
        // arg runs on the literal before concatenation, so t.styleSheet() is never scanned for %n
        // markers. name fills %6 even though it is passed last, because multi-argument arg fills
        // markers by number.
        QString sheet = t.styleSheet() + QStringLiteral("QWidget#%6 { background-color: %1; %2 }"
                                                        " QLabel { background: transparent; }"
                                                        " QComboBox { background-color: %3; color: white; border: 1px solid %4;"
                                                        " border-radius: 12px; padding: 8px 12px; min-height: 24px; }"
                                                        " QComboBox QAbstractItemView { background-color: %3; color: white;"
                                                        " selection-background-color: %5; }")
                                             .arg(cssColor(dialog ? t.dialog.background : t.bottomSheet.background), corners,
                                                  cssColor(t.inputFill), cssColor(t.input.enabledBorder), p, name);
        // Only the WithFields variant adds line-edit rules, with the same input fill and a 2px
        // primary border on focus.
        if (look == Look::FormPanelDialogWithFields) {
            sheet += QStringLiteral(" QLineEdit { background-color: %1; color: white; border: 1px solid %2; border-radius: 12px;"
                                    " padding: 8px 12px; } QLineEdit:focus { border: 2px solid %3; }")
                         .arg(cssColor(t.inputFill), cssColor(t.input.enabledBorder), p);
        }
        return sheet;
    }
    case Look::LoyaltyFab:
        // Filled primary button with a large radius and a 2px white focus border.
        return QStringLiteral("QPushButton { background-color: %1; color: white; border: none;"
                              " border-radius: 24px; padding: 12px 20px; font-weight: bold; }"
                              " QPushButton:focus { border: 2px solid white; }")
            .arg(p);
    case Look::DangerText:
        // Only recolours text to the palette error colour.
        return QStringLiteral("color: %1;").arg(c(error));
    case Look::ScannerHint:
        // Fixed dark translucent fill behind white text, independent of any palette colour;
        // ScannerManualHint below swaps that fill for primary.
        return QStringLiteral("color: white; font-size: 12px; background-color: rgba(0,0,0,120);"
                              " border-radius: 10px; padding: 3px 10px;");
    case Look::ScannerManualHint:
        return QStringLiteral("color: white; font-size: 12px; background-color: %1;"
                              " border-radius: 10px; padding: 3px 10px;")
            .arg(p);
    case Look::ScannerTorch:
        // Fixed translucent dark fill with rounded corners.
        return QStringLiteral("QToolButton { background-color: rgba(0,0,0,110); border-radius: 18px; }");
    case Look::SheetDragHandle:
        // Colour comes from the dark theme's bottom-sheet drag handle.
        return QStringLiteral("background-color: %1; border-radius: 2px;").arg(cssColor(AppTheme::darkTheme().bottomSheet.dragHandle));
    case Look::MonospaceCode:
        // A named monospace family with the generic monospace as fallback.
        return QStringLiteral("color: white; font-family: 'DejaVu Sans Mono', monospace; font-size: 15px;");
    // ---- sign-in and settings ------------------------------------------------------------------
    case Look::TextActionNarrow:
        // QString::replace edits the temporary returned by the recursive call and changes every
        // match; the TextAction text holds one, so only the horizontal padding narrows from 12px
        // to 6px.
        return lookStyleSheet(Look::TextAction).replace(QStringLiteral("padding: 8px 12px"), QStringLiteral("padding: 8px 6px"));
    case Look::SignInFooter: {
        const ThemeData t = AppTheme::darkTheme();
        // Only the top border is drawn, in the theme's divider colour, above the surface fill.
        return QStringLiteral("QFrame#%1 { background-color: %2; border-top: 1px solid %3; }")
            .arg(name, cssColor(t.colors.surface), cssColor(t.dividerColor));
    }
    case Look::ClearFrameless:
        return QStringLiteral("background: transparent; border: none;");
    case Look::SignInGlassButton: {
        const ThemeData t = AppTheme::darkTheme();
        // Hover switches the fill to the sign-in halo from the dark theme and the border to
        // primary.
        return QStringLiteral("QToolButton { background-color: #1AFFFFFF; border: 1px solid #33FFFFFF;"
                              " border-radius: 14px; }"
                              " QToolButton:hover { background-color: %1; border-color: %2; }")
            .arg(cssColor(t.signIn.primaryHalo), p);
    }
    case Look::FieldError:
        // Error text with left and right padding and no bottom padding.
        return QStringLiteral("color: %1; font-size: 12px; padding: 6px 16px 0 16px;").arg(c(error));
    case Look::HiddenCodeField:
        // Text and selection are transparent and the frame is removed, so the field draws nothing
        // while it still accepts input.
        return QStringLiteral("QLineEdit { border: none; padding: 0; background: transparent;"
                              " color: transparent; selection-background-color: transparent; }");
    case Look::AccentSlider:
        // Same geometry as FeedWaitSlider: -7px margin centres the 18px handle on the 4px groove.
        return QStringLiteral("QSlider::groove:horizontal { height: 4px; background: #44FFFFFF; border-radius: 2px; }"
                              "QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }"
                              "QSlider::handle:horizontal { background: %1; width: 18px; height: 18px; margin: -7px 0;"
                              " border-radius: 9px; }")
            .arg(p);
    case Look::SettingsRadiusChip: {
        // Inside this block tint is a local QColor that hides the tint lambda. It is primary with
        // alpha fraction 0.16, and the text is primary too, so accentColour has no effect on this
        // chip.
        QColor tint = QColor::fromRgba(primary);
        tint.setAlphaF(0.16);
        return textStyleSheet(TextStyle{14, 700, QColor::fromRgba(primary)}) +
               QStringLiteral(" background: %1; border-radius: 10px; padding: 4px 10px;").arg(cssColor(tint));
    }
    case Look::GlyphToolButton:
        // Hover and focus share the hoverTint fill.
        return QStringLiteral("QToolButton { color: white; border: none; font-size: 18px; padding: 6px;"
                              " border-radius: 16px; background: transparent; }"
                              "QToolButton:focus, QToolButton:hover { background: %1; }")
            .arg(c(hoverTint));
    case Look::ConfirmCard:
        // Named card on the palette card colour with a 20px radius.
        return QStringLiteral("QFrame#%1 { background: %2; border-radius: 20px; }").arg(name, c(card));
    case Look::SearchField:
        // QColor::name() writes #RRGGBB, so the packed alphas of surface, outline and primary are
        // dropped here, unlike the c() conversions used elsewhere.
        return QStringLiteral("QLineEdit { background: %1; color: white; border: 1px solid %2;"
                              " border-radius: 12px; padding: 8px 12px; font-size: 14px; }"
                              "QLineEdit:focus { border: 2px solid %3; }")
            .arg(QColor::fromRgba(surface).name(), QColor::fromRgba(outline).name(), QColor::fromRgba(primary).name());
    // ---- texts -----------------------------------------------------------------------------
    case Look::SectionCaption:
        // Uses TextStyle::css directly rather than textStyleSheet, then appends letter spacing and
        // its own transparent background.
        return TextStyle{12, 700, QColor::fromRgba(neutral)}.css() +
               QStringLiteral(" letter-spacing: 1.2px; background: transparent;");
    // ---- surfaces --------------------------------------------------------------------------
    case Look::NoticeToast: {
        const ThemeData t = AppTheme::darkTheme();
        // Two arg calls: the first fills %1 and %2 with the snack bar colours, the second fills
        // the only marker left, %3, with the integer radius.
        return QStringLiteral("QLabel { background-color: %1; color: %2; border-radius: %3px;"
                              " padding: 14px 16px; font-size: 14px; }")
            .arg(cssColor(t.snackBar.background), cssColor(t.snackBar.text))
            .arg(t.snackBar.radius);
    }
    case Look::CommunityToast:
        // Fixed colours and radius, unlike NoticeToast, which reads them from the theme.
        return QStringLiteral("QLabel { background-color: #FF323232; color: white;"
                              " border-radius: 8px; padding: 14px 16px; font-size: 14px; }");
    case Look::TransparentScrollArea:
        // TransparentScrollArea removes the frame; ClearScrollArea below keeps it and only clears
        // the background.
        return QStringLiteral("QScrollArea { background: transparent; border: none; }");
    case Look::ClearScrollArea:
        return QStringLiteral("QScrollArea { background: transparent; }");
    case Look::Transparent:
        return QStringLiteral("background: transparent;");
    // ---- the map tab -------------------------------------------------------------------------
    case Look::MapScreenGround:
    case Look::MapSearchBar:
    case Look::MapCitySuggestions:
    case Look::MapThemeButton:
    case Look::MapRoundButton:
    case Look::MapFilterChip:
    case Look::MapLayerChip:
    case Look::MapDrivingChip:
    case Look::MapCountChip:
    case Look::MapWeatherChip:
    case Look::MapOfflineNotice:
    case Look::MapEmptyLine:
    case Look::MapLegend:
    case Look::MapLegendDot:
    case Look::MapLegendText:
    case Look::MapAttribution:
    case Look::MapWideBanner:
    case Look::MapBannerLocate:
    case Look::MapBannerAll:
    case Look::MapDeniedBanner:
    case Look::MapDeniedSettings:
    case Look::MapPromptSheetCard:
    case Look::MapPromptDialogCard:
    case Look::MapPromptFilled:
    case Look::MapPromptText:
    case Look::MapNotice:
    case Look::MapNoticeText:
    case Look::MapNoticeAction:
    case Look::MapStationCard:
    case Look::MapStationCardStar:
    case Look::MapStatusDot:
    case Look::MapNavigationRow:
    case Look::MapSheetTitle:
    case Look::MapListHandle:
    case Look::MapListReset:
    case Look::MapListStrip:
    case Look::MapListCard:
    case Look::MapListCardSelected:
    case Look::MapListStar:
    case Look::MapListStarFavourite:
    case Look::MapPanel:
    case Look::MapPanelFilled:
    case Look::MapPanelOutlined:
    case Look::MapPanelClose:
    case Look::MapPanelStatus:
    case Look::MapAssistantFilled:
    case Look::MapAssistantOutlined:
    case Look::MapAssistantClose:
    case Look::MapPromptTitle:
    case Look::MapPromptBody:
    case Look::MapPromptAddress:
    case Look::MapCardName:
    case Look::MapCaption:
    case Look::MapCardStatusText:
    case Look::MapBannerEmoji:
    case Look::MapDeniedTitle:
    case Look::MapDeniedBody:
    case Look::MapListCount:
    case Look::MapListHint:
    case Look::MapListCardName:
    case Look::MapListCardBrand:
    case Look::MapListCardPrice:
    case Look::MapListCardPlace:
    case Look::MapPanelName:
    case Look::MapPanelBrand:
    case Look::MapPanelSource:
    case Look::MapPanelLine:
    case Look::MapPanelFuelChip:
    case Look::MapAssistantCar:
    case Look::MapAssistantTitle:
    case Look::MapAssistantNote:
    case Look::MapAssistantObdBox:
    case Look::MapAssistantStation:
    case Look::MapAssistantDistance:
    case Look::MapAssistantHints:
        // Every map look is built by mapLookStyleSheet. It receives tone, already resolved to a
        // valid colour, rather than accentColour, so those looks cannot tell whether the caller
        // gave an accent.
        return mapLookStyleSheet(look, tone, name);
    }
    // Reached only for a Look outside the cases listed above; the caller then gets an empty sheet.
    return {};
}

}  // namespace korvanta
