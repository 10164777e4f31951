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
    // ---- the road pages -------------------------------------------------------------------
    RoadFilledButton,              // filled in `accent`, white text
    RoadOutlinedButton,            // outlined in `accent`, tinted when hovered
    RoadTextButton,                // the accent's text, underlined when focused
    RoadDialogAccept,              // the road dialog's filled "yes"
    RoadLink,                      // a web address in a place's card
    RoadContactSend,               // the paper plane beside a contact
    RoadBarAction,                 // a round tool button of the road pages' bars
    RoadChip,                      // a road filter or choice chip; state "on" when selected
    RoadCard,                      // a road card, outlined in `accent` (invalid: a faint white line)
    RoadResultCard,                // a place's or a parts store's card; `focusable` adds the accent's line on focus
    RoadResultCardFocusable,
    RoadSearchField,               // the parts search box around its field
    RoadSearchInput,               // the field inside it
    RoadSearchTile,                // a tile of the road search sheet
    RoadBanner,                    // the location banner in `accent` (its tone)
    RoadBadge,                     // a small badge tinted with `accent`
    RoadInitialBadge,              // a contact's initial on an accent tint
    RoadShareMessage,              // the text to share, on a faint ground
    RoadRadiusSlider,              // the search radius slider
    RoadChipStrip,                 // the scrolling row of chips
    RoadSheetPanel,                // the road bottom sheet's panel
    RoadSheetHandle,               // its drag handle
    RoadDialogBox,                 // the road dialog's box
    SheetBody,                     // a sheet's transparent scrolling body (named)
    // ---- the feed ---------------------------------------------------------------------------
    FeedFilledButton,              // the feed's filled button
    FeedOutlinedButton,            // its outlined button
    FeedFlatButton,                // its flat accent text button
    FeedChoiceChip,                // a checkable choice of the post form
    FeedFilterBar,                 // the filter segments' bar (named)
    FeedFilterSegment,             // one segment; state "on" when chosen
    FeedChatCard,                  // the feed's card that leads to the chat (named)
    FeedList,                      // the feed's transparent list and its content (named)
    TransparentScrollAreaContent,  // a scroll area and its content, both transparent
    FeedFormHint,                  // the post form's tinted hint
    FeedLocationCard,              // the post form's location card (named)
    FeedWaitSlider,                // the queue time slider
    FeedWaitBadge,                 // the queue time beside it
    FeedDescription,               // the post form's description field
    FeedLineField,                 // a sheet's line field
    FeedTextField,                 // a sheet's text field
    FeedComboField,                // a sheet's combo box
    FeedSheetPanel,                // a feed sheet's panel and what it holds (named)
    FeedDialogPanel,               // a feed dialog's panel and what it holds (named)
    FeedNotice,                    // the feed's notice on `accent` (named)
    FeedCommentInput,              // the comment field
    FeedCommentAvatar,             // a comment's initial
    FeedStationRow,                // a station row of the picker (named)
    FeedStationIcon,               // its leading tile
    FeedSheetHandle,               // a feed sheet's drag handle
    Divider,                       // a one-pixel line in the outline colour
    FeedPostCard,                  // a post's card (named)
    FeedPostAvatar,                // a post author's initial on `accent`
    FeedAuthorBadge,               // the author's rank pill in `accent`
    FeedStatusChip,                // a post's tinted status chip in `accent` (named)
    FeedPostAction,                // a post's action under its divider
    FeedPostDivider,               // the divider above the actions
    FeedPostMenu,                  // a post's menu
    FlatToolButton,                // a tool button without frame or ground
    BlackGround,                   // a black ground (named): the photo preview
    // ---- the profile pages --------------------------------------------------------------
    ProfileWideFilled,             // a full-width action filled in the accent
    ProfileWideOutlined,           // a full-width action outlined in faint white
    ProfileEditButton,             // "Edit profile"
    ProfileSaveAction,             // the edit page's "Save" in its bar
    ProfileCameraButton,           // the round camera button on the avatar
    MultilineField,                // a multi-line field in the theme's input colours (about me, a note)
    ProfileRetry,                  // "Retry" under the profile's error
    ProfileIdButton,               // the copyable user id
    FaintLine,                     // a faint white line between stats
    StatusDot,                     // a round dot in `accent` (online, offline), 8 px
    StatusDotLarge,                // the same, 10 px (a proof's status)
    // ---- the fuel hero page ---------------------------------------------------------------
    HeroFlatButton,                // the accent's text, tinted when hovered
    HeroFilledButton,              // filled in the accent, 15px
    HeroOutlinedButton,            // outlined in the accent
    HeroProofType,                 // the proof type's combo box
    HeroProgress,                  // the progress to the next rank
    HeroLeaderboardPlace,          // a place's round number on its medal `accent` (invalid: no medal)
    HeroShareText,                 // the text to share
    FaintDivider,                  // a fainter white line between rows
    // ---- chat, notifications, analytics -----------------------------------------------------
    ChatBarButton,                 // a white text button of the chat list
    ChatBarButtonAccent,           // the same in the accent (retry, restore)
    PlainToolButton,               // a tool button without frame or ground, 6 px around its icon
    ChatSosBanner,                 // the chat list's SOS banner (named)
    ChatSosButton,                 // its red button
    ChatSearchField,               // the chat list's round search field
    ChatSelectionBar,              // the bar of the selected rooms (named)
    ChatRoomCheck,                 // a room's check box while selecting
    ChatComposer,                  // the message field
    ChatSendButton,                // the round send button
    ChatRoomCount,                 // the room's message count; state "down" while the backend is away
    TransparentList,               // a list view that shows its parent's ground
    UnreadDot,                     // a notification's unread dot
    NotificationsMarkAll,          // "mark all as read"
    AnalyticsPeriod,               // the analytics period's menu button
    AnalyticsChangeBadge,          // a summary's change, tinted with `accent`
    AnalyticsPump,                 // the station's pump tile
    AnalyticsSectionTitle,         // a section title of the analytics page
    // ---- moderation, OBD, vehicle, loyalty --------------------------------------------------
    ModerationReportCard,          // a report's card, the accent's line on focus (named)
    ModerationReasonChip,          // a report's reason in `accent` on its tint (named)
    ModerationTintedBox,           // a report's content box on `accent` (named; the colour carries its alpha)
    ModerationTabs,                // the moderation page's tab bar
    ModerationDismiss,             // "Dismiss": outlined in grey
    ModerationReview,              // "Review": filled in the accent
    ObdScanBusy,                   // the OBD scan button while it scans: the spinner's room on the left
    ObdIconButton,                 // an OBD page's small icon button
    AccentPill,                    // white bold text on an accent pill (the vehicle's "active")
    FormPanelSheet,                // a form panel over the window at the bottom (named): the theme's rules first
    FormPanelDialog,               // the same, centred
    FormPanelDialogWithFields,     // the centred one with line fields
    LoyaltyFab,                    // the cards page's floating "add"
    DangerText,                    // the red text of a destructive text button
    ScannerHint,                   // white text on a dark pill over the camera
    ScannerManualHint,             // white text on an accent pill over the camera
    ScannerTorch,                  // the torch's round button over the camera
    SheetDragHandle,               // a sheet's drag handle in the theme's colour
    MonospaceCode,                 // a card's raw code
    // ---- sign-in and settings ---------------------------------------------------------------
    TextActionNarrow,              // TextAction with narrow sides (two side by side on a phone)
    SignInFooter,                  // the terms page's footer bar (named)
    ClearFrameless,                // a transparent view without a frame
    SignInGlassButton,             // the welcome page's small glass tool button
    FieldError,                    // the red line under a field
    HiddenCodeField,               // the code page's invisible field behind its boxes
    AccentSlider,                  // a settings slider in the accent
    SettingsRadiusChip,            // the alert radius on its accent tint
    GlyphToolButton,               // a text glyph as a round tool button
    ConfirmCard,                   // a confirmation's card (named)
    SearchField,                   // a search field on the surface colour, the accent's frame when focused
    // ---- texts ---------------------------------------------------------------------------
    SectionCaption,                // a settings section's spaced capitals, grey
    // ---- surfaces ------------------------------------------------------------------------
    NoticeToast,                   // the floating short notice
    StatusLine,                    // the status line above a list: a rounded frame tinted with `accent` (named)
    CommunityToast,                // the community pages' notice
    TransparentScrollArea,         // a scroll area that shows its parent's ground
    ClearScrollArea,               // the same, keeping the style's frame rules
    Transparent,                   // a plain widget that shows its parent's ground
    // ---- the map tab (core/theme/map_looks.cpp) ---------------------------------------------
    // The overlays over the map select on their `state`, "night" or "day"; the chips on "on" or "off".
    MapScreenGround,               // the map screen's ground (named mapScreen)
    MapSearchBar,                  // the search bar and its field
    MapCitySuggestions,            // the city suggestions under it, one flat row each
    MapThemeButton,                // the map theme's menu button
    MapRoundButton,                // a round 40 × 40 tool button filled in `accent`
    MapFilterChip,                 // a filter chip, filled in `accent` when on
    MapLayerChip,                  // a layer switch, filled in the layers' blue when on
    MapDrivingChip,                // the driving assistant's chip, always filled
    MapCountChip,                  // the count of stations shown
    MapWeatherChip,                // the weather chip and its two lines
    MapOfflineNotice,              // "offline" over the map
    MapEmptyLine,                  // the line shown when no station passes the filters
    MapLegend,                     // the fuel status legend's box
    MapLegendDot,                  // one of its dots in `accent`
    MapLegendText,                 // one of its words
    MapAttribution,                // the map data's attribution
    MapWideBanner,                 // the wide-area banner and its title
    MapBannerLocate,               // its filled "find me"
    MapBannerAll,                  // its grey "show all"
    MapDeniedBanner,               // the location-denied banner
    MapDeniedSettings,             // its "settings" in the accent
    MapPromptSheetCard,            // a map prompt's card at the bottom edge (named)
    MapPromptDialogCard,           // a map prompt's card in the middle (named)
    MapPromptFilled,               // a prompt's filled answer
    MapPromptText,                 // a prompt's flat answer in the accent
    MapNotice,                     // the map's short notice (named)
    MapNoticeText,                 // its text
    MapNoticeAction,               // its action in the accent
    MapStationCard,                // the tapped station's card in a prompt (named)
    MapStationCardStar,            // its amber star
    MapStatusDot,                  // a fuel status dot in `accent`, 10 px
    MapNavigationRow,              // a navigator's row of the route sheet
    MapSheetTitle,                 // a map sheet's title
    MapListHandle,                 // the station list sheet's drag handle
    MapListReset,                  // its "reset" in the accent
    MapListStrip,                  // its scrolling strip of cards
    MapListCard,                   // a station's card in it (named)
    MapListCardSelected,           // the selected station's card, outlined in the accent (named)
    MapListStar,                   // a card's star, grey
    MapListStarFavourite,          // a favourite's star, in the accent
    MapPanel,                      // the station panel (named)
    MapPanelFilled,                // the panel's filled action
    MapPanelOutlined,              // its outlined action
    MapPanelClose,                 // its close cross
    MapPanelStatus,                // its status line in `accent`
    MapAssistantFilled,            // the driving assistant's filled action
    MapAssistantOutlined,          // its outlined action in the accent
    MapAssistantClose,             // its close cross
    MapPromptTitle,                // a prompt's title, white, 18 px
    MapPromptBody,                 // a prompt's text, grey, 14 px
    MapPromptAddress,              // a place's address in its prompt, grey, 13 px
    MapCardName,                   // the tapped station's name in its card
    MapCaption,                    // a grey line of 12 px (the card's details, the banner's text)
    MapCardStatusText,             // the card's status words beside the dot
    MapBannerEmoji,                // the wide-area banner's emoji
    MapDeniedTitle,                // the location-denied banner's title
    MapDeniedBody,                 // its text
    MapListCount,                  // the list sheet's count
    MapListHint,                   // its grey hint
    MapListCardName,               // a card's station name
    MapListCardBrand,              // a card's brand in the accent
    MapListCardPrice,              // a card's price
    MapListCardPlace,              // a card's city and distance
    MapPanelName,                  // the station panel's name
    MapPanelBrand,                 // its brand in the accent
    MapPanelSource,                // where its status came from
    MapPanelLine,                  // its address and distance
    MapPanelFuelChip,              // a fuel type on its faint pill
    MapAssistantCar,               // the driving assistant's car in the accent
    MapAssistantTitle,             // its title
    MapAssistantNote,              // its subtitle and status
    MapAssistantObdBox,            // the car's readings on an accent tint
    MapAssistantStation,           // the station ahead
    MapAssistantDistance,          // its distance
    MapAssistantHints,             // the voice commands' hint
};

// The widget-level style sheet of `look`. `accent` colours the looks that take one (the dialog
// answers); invalid means the primary colour. `name` is the widget's object name, for the looks
// of a container that must not reach its children.
QString lookStyleSheet(Look look, const QColor& accent = {}, const QString& name = {});

// What a text's sheet says beside its style: nothing, a transparent ground, a transparent ground
// and no frame, or no frame.
enum class TextGround { none, clear, clearFrameless, frameless };

// The style sheet of a text in `style` on `ground`.
QString textStyleSheet(const TextStyle& style, TextGround ground = TextGround::clear);

}  // namespace korvanta
