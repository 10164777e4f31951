// The named looks: every style sheet a widget carries is written here, once, from the palette.
//
// The application style sheet (ThemeData::styleSheet) gives every push button, field, chip,
// scroll bar and menu its default look, and the `variant` property picks the outlined, text,
// chip and danger buttons. A widget that looks otherwise names its look here; the kit applies it
// (kit::setLook in shared/widgets/kit_style.h), so a feature says which look, never the CSS.
// Where a look follows its widget's state, the look's sheet selects on the widget's `state`
// property and kit::setLookState switches it: the sheet is set once.
#pragma once

#include "core/theme/app_theme.h"

#include <QColor>
#include <QString>

namespace korvanta {

enum class Look {
    // ---- buttons -------------------------------------------------------------------------
    AccentFilled,                  // rounded, the accent filled, white bold text, grey when disabled
    AccentOutlined,                // rounded, outlined in the accent
    AccentOutlinedGreyDisabled,    // the same, its outline greyed when disabled
    TextAction,                    // the accent's text, no frame; lighter when hovered
    DialogAction,                  // a dialog's flat answer in `accent`
    DialogActionEmphasised,        // a dialog's filled answer in `accent`, black text
    RetryLink,                     // "Retry" under a failure message: the accent's text, 15px
    SheetActionRow,                // a bottom sheet's full-width row: no frame, tinted when hovered
    ConfirmCancel,                 // a yes/no dialog's "no": grey text
    ConfirmAccept,                 // a yes/no dialog's "yes": `accent` text, semi-bold
    // ---- texts ---------------------------------------------------------------------------
    SectionCaption,                // a settings section's spaced capitals, grey
    // ---- surfaces ------------------------------------------------------------------------
    NoticeToast,                   // the floating short notice
    CommunityToast,                // the community pages' notice
    TransparentScrollArea,         // a scroll area that shows its parent's ground
    Transparent,                   // a plain widget that shows its parent's ground
};

// The widget-level style sheet of `look`. `accent` colours the looks that take one (the dialog
// answers); invalid means the primary colour.
QString lookStyleSheet(Look look, const QColor& accent = {});

// The style sheet of a text in `style`, over a transparent ground when `transparent`.
QString textStyleSheet(const TextStyle& style, bool transparent = true);

}  // namespace korvanta
