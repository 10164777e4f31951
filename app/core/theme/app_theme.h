// The application's one visual theme: dark, orange-accented, one "sans-serif" family.
// Widgets take their palette and style sheet from here; custom painting reads the raw values.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

namespace korvanta {

struct TextStyle {
    int size = 14;
    int weight = 400;  // CSS-like weight, 100..900; 0 keeps the weight the text inherits
    QColor color = Qt::white;  // invalid keeps the colour the text inherits
    bool italic = false;
    bool monospace = false;  // the fixed-width family in place of the theme's

    QFont font() const;
    // "font-size: Npx; font-weight: W; color: #AARRGGBB;" (and the italic and monospace rules
    // where set) for style sheets (the named looks,
    // core/theme/looks.h).
    QString css() const;
};

struct ColorScheme {
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor surfaceContainerHighest;
    QColor outline;
    QColor background;
    QColor onBackground;
};

struct TextTheme {
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;
};

struct AppBarTheme {
    QColor background;  // already carries its opacity
    QColor foreground;
    double elevation = 0;
    double scrolledUnderElevation = 1;
    bool centerTitle = false;
    TextStyle title;
};

struct NavigationBarTheme {
    QColor background;
    QColor indicator;
    QColor selected;
    QColor unselected;
    TextStyle selectedLabel;
    TextStyle unselectedLabel;
};

struct BottomNavigationTheme {
    QColor background;
    double elevation = 8;
    QColor selected;
    QColor unselected;
    TextStyle selectedLabel;
    TextStyle unselectedLabel;
};

struct CardTheme {
    QColor color;
    double elevation = 0;
    int marginHorizontal = 16;
    int marginVertical = 6;
    int radius = 16;
    QColor border;
    double borderWidth = 0.5;
};

struct ButtonTheme {
    QColor background;  // transparent for outlined and text buttons
    QColor foreground;
    QColor border;      // invalid when there is none
    double borderWidth = 0;
    int paddingHorizontal = 24;
    int paddingVertical = 14;
    int radius = 12;
    TextStyle text;
};

struct InputTheme {
    QColor fill;
    int paddingHorizontal = 16;
    int paddingVertical = 14;
    int radius = 12;
    QColor enabledBorder;
    double enabledBorderWidth = 1;
    QColor focusedBorder;
    double focusedBorderWidth = 2;
    QColor errorBorder;
    double errorBorderWidth = 1;
    QColor label;
    QColor hint;
};

struct ChipTheme {
    QColor background;
    QColor disabled;
    QColor selected;
    QColor checkMark;
    QColor border;
    double borderWidth = 1;
    int radius = 20;
    TextStyle label;
    TextStyle secondaryLabel;
    int iconSize = 18;
    QColor icon;
};

struct SheetTheme {
    QColor background;
    int topRadius = 20;
    bool showDragHandle = true;
    QColor dragHandle;
};

struct DialogTheme {
    QColor background;
    int radius = 20;
    TextStyle title;
};

struct SnackBarTheme {
    QColor background;
    QColor text;
    int radius = 12;
    bool floating = true;
};

struct TabBarTheme {
    QColor indicator;
    TextStyle selectedLabel;
    TextStyle unselectedLabel;
};

// The keyboard focus ring drawn over the focused control: a light ring with a dark line inside.
struct FocusRingTheme {
    QColor color;
    QColor innerColor;
    int width = 2;
    int radius = 12;
};

struct FabTheme {
    QColor background;
    QColor foreground;
    double elevation = 4;
};

// The sign-in pages' own shades: darker page grounds, the welcome glow, soft text and the error
// text on its tinted box.
struct SignInColors {
    QColor pageBackground;    // welcome, login and code pages
    QColor termsBackground;   // the terms page
    QColor glowCenter;        // the welcome page's radial glow, centre and edge
    QColor glowEdge;
    QColor softText;          // subtitles and the terms sentence
    QColor faintText;         // the version line
    QColor strongLine;        // dashed route line over the welcome picture
    QColor primaryHalo;       // the primary colour at a quarter opacity
    QColor checkboxBorder;    // the unticked checkbox's frame
    QColor errorText;         // text inside the error box
};

struct ThemeData {
    QString fontFamily;
    ColorScheme colors;
    QColor scaffoldBackground;  // transparent: the page's own background shows through
    QColor cardColor;
    QColor dividerColor;
    QColor secondaryText;
    QColor mutedText;  // hints, idle icons
    QColor inputFill;
    // Fuel status colours shared by every screen.
    QColor statusAvailable;
    QColor statusQueue;
    QColor statusEmpty;
    TextTheme text;
    AppBarTheme appBar;
    BottomNavigationTheme bottomNavigation;
    NavigationBarTheme navigationBar;
    CardTheme card;
    ButtonTheme filledButton;
    ButtonTheme outlinedButton;
    ButtonTheme textButton;
    InputTheme input;
    ChipTheme chip;
    FabTheme fab;
    SheetTheme bottomSheet;
    DialogTheme dialog;
    SnackBarTheme snackBar;
    TabBarTheme tabBar;
    SignInColors signIn;
    FocusRingTheme focusRing;

    // The widget palette for the whole application.
    QPalette palette() const;
    // The application style sheet: buttons, text fields, chips (checkable push buttons with
    // the "chip" property), scroll bars, menus and tool tips.
    QString styleSheet() const;
    QFont baseFont() const;
};

class AppTheme {
public:
    // Built anew on each read, so the root view reads it at each build.
    static ThemeData darkTheme();
};

// "#AARRGGBB" for style sheets (Qt reads 8 hex digits as ARGB).
QString cssColor(const QColor& color);

}  // namespace korvanta
