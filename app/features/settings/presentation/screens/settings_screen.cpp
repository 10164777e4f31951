/*
 * Builds the settings page once in the constructor, as a scrolling list of section headers and
 * TapRow entries. render() then keeps the few changing widgets in step with SettingsScreenState
 * and the alert radius provider: the two switches, the sound and units subtitles, and the radius
 * slider and chip. Row taps go to the state, push the offline maps route, or open overlays. The
 * unit and sound choice sheets let their rows close the sheet through a shared guard and pass the
 * chosen value to the state. Confirm dialogs run as coroutines in dialogScope_. The state reports
 * back through its changed, navigateRequested and noticeRequested signals.
 */
#include "features/settings/presentation/screens/settings_screen.h"

#include "core/theme/app_theme.h"
#include "core/localization/i18n_text.h"
#include "core/theme/palette.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "shared/navigation/app_routes.h"
#include "shared/providers/app_settings_providers.h"
#include "shared/widgets/animated_ru_background.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/kit_overlay.h"
#include "shared/widgets/kit_page.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/layout_child.h"
#include "shared/widgets/line_icons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QEvent>
#include <QSlider>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace korvanta {

using namespace kit;

namespace {

constexpr QRgb kAmber = palette::warning;
constexpr QRgb kRed = palette::error;
constexpr QRgb kGrey = palette::neutral;

QLabel* sectionHeader(const QString& key, QWidget* parent) {
    // The header text is translated and then upper-cased; every header shares one object name.
    QLabel* label = plainText(i18n(key).toUpper(), TextStyle{12, 700, QColor(kGrey)}, parent);
    setLook(label, Look::SectionCaption);
    label->setObjectName(QStringLiteral("settingsSection"));
    label->setContentsMargins(16, 18, 16, 4);
    return label;
}

TapRow* actionTile(LineIcon icon, const QString& titleKey, const QString& subtitle, QWidget* parent,
                   QColor iconColor = QColor(kGrey), QColor titleColor = QColor()) {
    auto* row = new TapRow(lineIcon(icon, iconColor), i18n(titleKey), subtitle, parent);
    // The object name is built from the title key, and row() relies on it to find the row later.
    // The default titleColor is invalid, which keeps the row's own title colour.
    row->setObjectName(QStringLiteral("settingsRow_") + titleKey);
    if (titleColor.isValid()) {
        row->setTitleColor(titleColor);
    }
    return row;
}

// A row that only informs: no chevron and no pointing hand, so it does not promise a page.
TapRow* infoTile(LineIcon icon, const QString& titleKey, const QString& subtitle, QWidget* parent) {
    TapRow* row = actionTile(icon, titleKey, subtitle, parent);
    row->setTrailing(nullptr);
    row->setCursor(Qt::ArrowCursor);
    return row;
}

// The licences page: the components the program is built on and their licences.
QWidget* licencesContent() {
    const ThemeData theme = AppTheme::darkTheme();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("licencesPage"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 0, 12, 0);
    column->addWidget(plainText(i18n(QStringLiteral("settings.licenses")), TextStyle{20, 700, Qt::white}, content));
    column->addWidget(plainText(i18n(QStringLiteral("settings.licenses_intro")), TextStyle{13, 400, theme.secondaryText}, content));
    const QList<std::pair<const char*, const char*>> components{
        {"Qt 6 (Core, Gui, Widgets, Network, WebSockets, Svg, Charts, Multimedia, Positioning, Bluetooth, TextToSpeech)",
         "GNU LGPL v3"},
        {"ZXing-C++", "Apache License 2.0"},
        {"QtKeychain", "BSD 3-Clause"},
        {"FFmpeg (through Qt Multimedia)", "GNU LGPL v2.1+"},
        {"DejaVu fonts", "Bitstream Vera / public domain"},
        {"Noto Color Emoji", "SIL Open Font License 1.1"},
        {"OpenStreetMap data", "ODbL 1.0"},
    };
    // Each component becomes a bold name line above a smaller licence line.
    for (const auto& [name, licence] : components) {
        auto* row = new QVBoxLayout;
        row->setSpacing(0);
        row->addWidget(plainText(QString::fromUtf8(name), TextStyle{14, 600, Qt::white}, content));
        row->addWidget(plainText(QString::fromUtf8(licence), TextStyle{12, 400, theme.secondaryText}, content));
        column->addLayout(row);
    }
    return content;
}

// The sheet a choice list's rows close, once it is open: the rows are built before it.
using SheetGuard = std::shared_ptr<QPointer<Overlay>>;

// A tap on `row` closes the sheet with `value`.
void finishOnTap(TapRow* row, const SheetGuard& guard, const QString& value) {
    // The guard is shared by copy. Its QPointer is null before the sheet opens and becomes null
    // again once the overlay is destroyed, so a tap at either time does nothing.
    QObject::connect(row, &TapRow::clicked, row, [guard, value] {
        if (*guard) {
            (*guard)->finish(value);
        }
    });
}

// Opens `content` as a sheet of choices; the chosen value goes to the state through `choose`.
Overlay* openChoiceSheet(QWidget* anchor, QWidget* content, const SheetGuard& guard, SettingsScreenState* state,
                         void (SettingsScreenState::*choose)(const QString&)) {
    Overlay* sheet = Overlay::open(anchor, content, Overlay::Kind::sheet);
    // If the overlay does not open, the guard stays null and nullptr is returned to the caller.
    if (!sheet) {
        return nullptr;
    }
    *guard = sheet;
    // The state is the context, so the connection ends with the state. An invalid result changes
    // nothing; any valid one is passed as a string to the chosen setter.
    QObject::connect(sheet, &Overlay::finished, state, [state, choose](const QVariant& result) {
        if (result.isValid()) {
            (state->*choose)(result.toString());
        }
    });
    return sheet;
}

}  // namespace

// ---- SettingsSwitch --------------------------------------------------------------------------

SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
    // A click does not flip value_ itself; it asks for the opposite value. The drawn state changes
    // only when render calls setValue from the state.
    connect(this, &QAbstractButton::clicked, this, [this] { emit changeRequested(!value_); });
}

void SettingsSwitch::setValue(bool value) {
    // Repaints only when the value actually changes.
    if (value_ != value) {
        value_ = value;
        update();
    }
}

void SettingsSwitch::paintEvent(QPaintEvent*) {
    const ThemeData theme = AppTheme::darkTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The track is inset 2 px on each side and 3 px top and bottom; its radius of half its height
    // makes a pill.
    const QRectF track = QRectF(rect()).adjusted(2, 3, -2, -3);
    // A white outline is drawn only while the switch has keyboard focus.
    painter.setPen(hasFocus() ? QPen(Qt::white, 1.5) : Qt::NoPen);
    painter.setBrush(value_ ? theme.colors.primary : QColor(0xFF4A4A4A));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob is 4 px shorter than the track, leaving a 2 px gap. It sits at the right when on
    // and at the left when off, so a 24 px tall widget gives an 18 px track and a 14 px knob.
    const double knob = track.height() - 4;
    const double x = value_ ? track.right() - knob - 2 : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

// ---- SettingsScreen --------------------------------------------------------------------------

SettingsScreen::SettingsScreen(ProviderContainer& container, QWidget* parent)
    : StateScreen(parent, container), consumer_(container, this, &SettingsScreen::render) {
    setObjectName(QStringLiteral("SettingsScreen"));
    const ThemeData theme = AppTheme::darkTheme();
    const auto [outer, page, pageColumn] = kit::buildPushedPage(this);
    pageColumn->addWidget(new PageAppBar(i18n(QString::fromLatin1(kTitleKey))));
    QVBoxLayout* list = nullptr;
    QScrollArea* area = scrollColumn(&list, 4, 0);
    area->setObjectName(QStringLiteral("settingsList"));
    QWidget* content = area->widget();
    pageColumn->addWidget(area, 1);

    // Notifications.
    list->addWidget(sectionHeader(QStringLiteral("settings.notifications_settings"), content));
    // Writes each switch pointer into its member through out, so render can update it. A click on
    // the row forwards to the switch's click, so tapping anywhere on the row toggles.
    const auto toggleRow = [&](LineIcon icon, const QString& key, SettingsSwitch** out) {
        auto* row = actionTile(icon, key, QString(), content);
        auto* toggle = new SettingsSwitch;
        toggle->setObjectName(QStringLiteral("switch_") + key);
        row->setTrailing(toggle);
        connect(row, &TapRow::clicked, toggle, &QAbstractButton::click);
        *out = toggle;
        list->addWidget(row);
    };
    toggleRow(LineIcon::bell, QStringLiteral("settings.fuel_alerts"), &fuelSwitch_);
    toggleRow(LineIcon::chat, QStringLiteral("settings.chat_messages"), &chatSwitch_);
    // The requested value goes to the state, which emits changed, and render then shows it.
    connect(fuelSwitch_, &SettingsSwitch::changeRequested, state_, &SettingsScreenState::setFuelAlerts);
    connect(chatSwitch_, &SettingsSwitch::changeRequested, state_, &SettingsScreenState::setChatAlerts);

    TapRow* notificationsRow = actionTile(LineIcon::bellRinging, QStringLiteral("settings.notifications_permission_title"),
                                          i18n(QStringLiteral("settings.notifications_permission_subtitle")), content);
    connect(notificationsRow, &TapRow::clicked, this, [this] { openPermissionsDialog(); });
    list->addWidget(notificationsRow);
    // Each entry's name builds its keys, so "camera" gives settings.camera_permission_title and
    // settings.camera_permission_subtitle.
    const QList<std::tuple<LineIcon, QString, AppPermissionKind>> permissions{
        {LineIcon::location, QStringLiteral("location"), AppPermissionKind::location},
        {LineIcon::camera, QStringLiteral("camera"), AppPermissionKind::camera},
        {LineIcon::contacts, QStringLiteral("contacts"), AppPermissionKind::contacts},
        {LineIcon::microphone, QStringLiteral("microphone"), AppPermissionKind::microphone},
        {LineIcon::bluetooth, QStringLiteral("bluetooth"), AppPermissionKind::bluetooth},
    };
    for (const auto& [icon, name, kind] : permissions) {
        TapRow* row = actionTile(icon, QStringLiteral("settings.%1_permission_title").arg(name),
                                 i18n(QStringLiteral("settings.%1_permission_subtitle").arg(name)), content);
        // A local copy gives the lambda a plain variable to capture.
        const AppPermissionKind permission = kind;
        connect(row, &TapRow::clicked, state_, [this, permission] { state_->checkPermission(permission); });
        list->addWidget(row);
    }
    list->addWidget(infoTile(LineIcon::car, QStringLiteral("settings.carplay_info_title"),
                               i18n(QStringLiteral("settings.carplay_info_subtitle")), content));
    // The subtitle starts as the state's sound label, and render keeps it current.
    soundRow_ = actionTile(LineIcon::musicNote, QStringLiteral("settings.notification_sound"), state_->soundLabel(), content);
    connect(soundRow_, &TapRow::clicked, this, [this] { openSoundSheet(); });
    list->addWidget(soundRow_);

    // Alert radius.
    list->addWidget(sectionHeader(QStringLiteral("settings.alert_radius"), content));
    {
        auto* row = new QWidget(content);
        row->setObjectName(QStringLiteral("settingsRadius"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(16, 6, 16, 6);
        layout->setSpacing(10);
        auto* icon = new QLabel(row);
        icon->setPixmap(lineIconPixmap(LineIcon::radar, QColor(kGrey), 24, devicePixelRatioF()));
        layout->addWidget(icon);
        radius_ = new QSlider(Qt::Horizontal, row);
        radius_->setObjectName(QStringLiteral("settingsRadiusSlider"));
        // The slider covers whole units from 1 to 50; page step 5.
        radius_->setRange(1, 50);
        radius_->setSingleStep(1);
        radius_->setPageStep(5);
        kit::guardWheel(radius_);
        setLook(radius_, Look::AccentSlider);
        // Every user move sends the value to the state. While the handle is dragged, a tooltip
        // with the radius label floats 28 px above the slider's middle.
        connect(radius_, &QSlider::valueChanged, this, [this](int value) {
            state_->setAlertRadius(value);
            if (radius_->isSliderDown()) {
                QToolTip::showText(radius_->mapToGlobal(QPoint(radius_->width() / 2, -28)),
                                   SettingsScreenState::radiusLabel(value), radius_);
            }
        });
        layout->addWidget(radius_, 1);
        radiusChip_ = plainText(QString(), TextStyle{14, 700, theme.colors.primary}, row, false);
        radiusChip_->setObjectName(QStringLiteral("settingsRadiusChip"));
        setLook(radiusChip_, Look::SettingsRadiusChip);
        layout->addWidget(radiusChip_);
        list->addWidget(row);
    }

    // Units.
    list->addWidget(sectionHeader(QStringLiteral("settings.units"), content));
    unitsRow_ = actionTile(LineIcon::ruler, QStringLiteral("settings.units"), QString(), content);
    connect(unitsRow_, &TapRow::clicked, this, [this] { openUnitSheet(); });
    list->addWidget(unitsRow_);

    // Data.
    list->addWidget(sectionHeader(QStringLiteral("settings.data_storage"), content));
    TapRow* offline = actionTile(LineIcon::map, QStringLiteral("settings.offline_maps"),
                                 i18n(QStringLiteral("settings.offline_maps_subtitle")), content);
    connect(offline, &TapRow::clicked, this, [this] {
        if (auto* router = platform::router::Navigator::routerOf(this)) {
            router->push(AppRoutes::offlineMaps);
        }
    });
    list->addWidget(offline);
    list->addWidget(infoTile(LineIcon::bin, QStringLiteral("settings.cache_clear"),
                               i18n(QStringLiteral("settings.cache_clear_subtitle")), content));

    // Community.
    list->addWidget(sectionHeader(QStringLiteral("settings.community"), content));
    // Rows that open the links, each with the icon at its place in `icons`.
    const auto addLinkRows = [this, list, content](const QList<SettingsLink>& links, const QList<LineIcon>& icons,
                                                   LineIcon otherIcon) {
        // icons.value falls back to otherIcon for any link past the end of the icon list, so a
        // fifth community link gets the globe.
        for (int i = 0; i < links.size(); ++i) {
            TapRow* row = actionTile(icons.value(i, otherIcon), links[i].titleKey, links[i].subtitle, content);
            // The URL is copied per row so each lambda keeps its own link.
            const QString url = links[i].url;
            connect(row, &TapRow::clicked, state_, [this, url] { state_->openLink(url); });
            list->addWidget(row);
        }
    };
    addLinkRows(state_->communityLinks(),
                {LineIcon::globe, LineIcon::send, LineIcon::play, LineIcon::supportAgent}, LineIcon::globe);

    // About.
    list->addWidget(sectionHeader(QStringLiteral("settings.about"), content));
    list->addWidget(infoTile(LineIcon::info, QStringLiteral("settings.version"),
                               QString::fromLatin1(SettingsScreenState::kVersion), content));
    TapRow* licences = actionTile(LineIcon::document, QStringLiteral("settings.licenses"), QString(), content);
    connect(licences, &TapRow::clicked, this, [this] { openLicences(); });
    list->addWidget(licences);
    addLinkRows(state_->legalLinks(), {LineIcon::privacy, LineIcon::gavel, LineIcon::receipt, LineIcon::bank},
                LineIcon::document);

    // Account.
    list->addWidget(sectionHeader(QStringLiteral("settings.account"), content));
    // Sign-out tints only the icon amber; deletion below tints both icon and title red, and
    // withdrawal tints both amber.
    TapRow* signOut = actionTile(LineIcon::exit, QStringLiteral("auth.sign_out"), QString(), content, QColor(kAmber));
    connect(signOut, &TapRow::clicked, state_, &SettingsScreenState::signOut);
    list->addWidget(signOut);
    TapRow* remove = actionTile(LineIcon::bin, QStringLiteral("settings.delete_account"), QString(), content, QColor(kRed), QColor(kRed));
    connect(remove, &TapRow::clicked, this, [this] { openAccountDialog(true); });
    list->addWidget(remove);
    TapRow* withdraw = actionTile(LineIcon::privacy, QStringLiteral("settings.withdraw_consent"), QString(), content,
                                  QColor(kAmber), QColor(kAmber));
    connect(withdraw, &TapRow::clicked, this, [this] { openAccountDialog(false); });
    list->addWidget(withdraw);

    // Footer.
    list->addSpacing(24);
    QLabel* brand = plainText(QStringLiteral("Korvanta"), TextStyle{15, 700, QColor(kGrey)}, content);
    brand->setAlignment(Qt::AlignCenter);
    list->addWidget(brand);
    QLabel* version = plainText(QStringLiteral("v") + QString::fromLatin1(SettingsScreenState::kVersion),
                                TextStyle{12, 400, QColor(kGrey)}, content);
    version->setAlignment(Qt::AlignCenter);
    list->addWidget(version);
    list->addSpacing(24);

    outer->addWidget(new AnimatedRuBackground(page, true, true, 0.36, this));
    // These connections come after the page is built, and the render below fills in the initial
    // values.
    connect(state_, &SettingsScreenState::changed, this, &SettingsScreen::render);
    connect(state_, &SettingsScreenState::navigateRequested, this, &SettingsScreen::navigate);
    connect(state_, &SettingsScreenState::noticeRequested, this, [this](const QString& text) { kit::showNotice(this, text); });
    render();
}

TapRow* SettingsScreen::row(const QString& titleKey) const {
    // Relies on actionTile naming rows "settingsRow_" plus the title key; findChild searches
    // recursively.
    return findChild<TapRow*>(QStringLiteral("settingsRow_") + titleKey);
}

void SettingsScreen::navigate(const QString& location) {
    if (auto* router = platform::router::Navigator::routerOf(this)) {
        router->go(location);
    }
}

void SettingsScreen::render() {
    // The radius comes from the provider, not the state. The slider rounds and clamps it, so 0.4
    // becomes 1 and 72.6 becomes 50, but the chip labels the unclamped value.
    const double radius = consumer_.watch(alertRadiusProvider);
    const SettingsScreenState& s = *state_;
    fuelSwitch_->setValue(s.fuelAlerts);
    chatSwitch_->setValue(s.chatAlerts);
    soundRow_->setSubtitle(s.soundLabel());
    unitsRow_->setSubtitle(SettingsScreenState::distanceModeLabel(s.distanceMode));
    const int sliderValue = std::clamp(static_cast<int>(std::lround(radius)), 1, 50);
    if (radius_->value() != sliderValue) {
        // The blocker keeps this programmatic move from re-entering valueChanged and writing the
        // radius back to the state.
        const QSignalBlocker block(radius_);
        radius_->setValue(sliderValue);
    }
    radiusChip_->setText(SettingsScreenState::radiusLabel(radius));
}

Overlay* SettingsScreen::openUnitSheet() {
    const ThemeData theme = AppTheme::darkTheme();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("unitSheet"));
    auto* column = bareColumn(content);
    // The rows are built before the sheet opens, so it takes their full height.
    const auto guard = std::make_shared<QPointer<Overlay>>();
    const QList<std::tuple<QString, LineIcon, QString>> modes{
        {QStringLiteral("auto"), LineIcon::sparkle, i18n(QStringLiteral("settings.distance_mode_auto_hint"))},
        {QStringLiteral("km"), LineIcon::ruler, QString()},
        {QStringLiteral("miles"), LineIcon::distance, QString()},
    };
    for (const auto& [mode, icon, hint] : modes) {
        auto* row = new TapRow(lineIcon(icon, QColor(kGrey)), SettingsScreenState::distanceModeLabel(mode), hint, content);
        row->setObjectName(QStringLiteral("unit_") + mode);
        // Only the current mode gets a check mark; the other rows get no trailing widget at all.
        if (state_->distanceMode == mode) {
            auto* check = new QLabel;
            check->setObjectName(QStringLiteral("unitCheck"));
            check->setPixmap(lineIconPixmap(LineIcon::checkCircle, theme.colors.primary, 22, devicePixelRatioF()));
            row->setTrailing(check);
        } else {
            row->setTrailing(nullptr);
        }
        finishOnTap(row, guard, mode);
        column->addWidget(row);
    }
    return openChoiceSheet(this, content, guard, state_, &SettingsScreenState::chooseDistanceMode);
}

Overlay* SettingsScreen::openSoundSheet() {
    const ThemeData theme = AppTheme::darkTheme();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("soundSheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QLabel* hint = plainText(i18n(QStringLiteral("settings.sound_preview_hint")), TextStyle{12, 400, QColor(kGrey)}, content);
    hint->setContentsMargins(16, 0, 16, 8);
    column->addWidget(hint);
    // The rows are built before the sheet opens, so it takes their full height.
    const auto guard = std::make_shared<QPointer<Overlay>>();
    // The check icon marks the sound chosen when the sheet opened and does not move while it stays
    // open.
    const QString chosen = state_->notificationSound;  // as chosen when the sheet opened
    // Each row's lambdas use this raw pointer to the state's preview.
    SoundPreview* preview = &state_->preview();
    for (const NotificationSoundOption& option : SoundPreview::options()) {
        auto* entry = new QWidget(content);
        entry->setObjectName(QStringLiteral("sound_") + option.id);
        auto* entryColumn = bareColumn(entry);
        const bool isChosen = option.id == chosen;
        auto* row = new TapRow(isChosen ? lineIcon(LineIcon::check, theme.colors.primary) : lineIcon(LineIcon::musicNote, QColor(kGrey)),
                               option.label, QString(), entry);
        row->setObjectName(QStringLiteral("soundRow"));
        QToolButton* button = iconButton(lineIcon(LineIcon::play, Qt::white), 20, QStringLiteral("soundPlay"));
        row->setTrailing(button);
        entryColumn->addWidget(row);
        auto* progress = new QWidget(entry);
        progress->setObjectName(QStringLiteral("soundProgress"));
        auto* progressColumn = new QVBoxLayout(progress);
        progressColumn->setContentsMargins(56, 0, 16, 8);
        progressColumn->setSpacing(0);
        auto* slider = new QSlider(Qt::Horizontal, progress);
        slider->setObjectName(QStringLiteral("soundSlider"));
        setLook(slider, Look::AccentSlider);
        progressColumn->addWidget(slider);
        auto* times = new QHBoxLayout;
        QLabel* elapsed = plainText(QString(), TextStyle{11, 400, QColor(kGrey)}, progress, false);
        elapsed->setObjectName(QStringLiteral("soundElapsed"));
        QLabel* left = plainText(QString(), TextStyle{11, 400, QColor(kGrey)}, progress, false);
        left->setObjectName(QStringLiteral("soundRemaining"));
        times->addWidget(elapsed);
        times->addStretch(1);
        times->addWidget(left);
        progressColumn->addLayout(times);
        entryColumn->addWidget(progress);
        column->addWidget(entry);

        const QString id = option.id;
        // Each row follows the preview's shown values while the sheet is open.
        const auto update = [preview, id, button, progress, slider, elapsed, left] {
            const bool current = preview->soundId() == id;
            button->setIcon(lineIcon(current && preview->shownPlaying() ? LineIcon::pause : LineIcon::play, Qt::white));
            progress->setVisible(current);
            if (!current) {
                return;
            }
            const qint64 total = preview->shownDuration();
            const qint64 position = std::clamp<qint64>(preview->shownPosition(), 0, std::max<qint64>(total, 0));
            // Blocks the slider's signals so setting its value does not trigger a seek.
            const QSignalBlocker block(slider);
            slider->setRange(0, static_cast<int>(std::max<qint64>(total, 1)));
            slider->setValue(total > 0 ? static_cast<int>(position) : 0);
            elapsed->setText(SoundPreview::formatTime(position));
            left->setText(QStringLiteral("-") + SoundPreview::formatTime(SoundPreview::remaining(total, position)));
        };
        update();
        // entry is the context, so these updates stop once the sheet's content is destroyed.
        connect(preview, &SoundPreview::changed, entry, update);
        connect(button, &QToolButton::clicked, preview, [preview, id] { preview->play(id); });
        connect(slider, &QSlider::valueChanged, preview, [preview, slider](int value) {
            // The slider value becomes a fraction of its maximum, so 1500 of 3000 seeks to 0.5;
            // the max with 1 prevents dividing by zero.
            preview->seek(double(value) / double(std::max(slider->maximum(), 1)));
        });
        finishOnTap(row, guard, id);
    }
    return openChoiceSheet(this, content, guard, state_, &SettingsScreenState::chooseSound);
}

ConfirmDialog* SettingsScreen::startAsking(Task<void> asking) {
    // Launches the coroutine, then returns the most recently opened ConfirmDialog in this screen,
    // or nullptr if none is open yet.
    dialogScope_.launch(std::move(asking));
    const QList<ConfirmDialog*> open = ConfirmDialog::openIn(this);
    return open.isEmpty() ? nullptr : open.last();
}

ConfirmDialog* SettingsScreen::openPermissionsDialog() {
    return startAsking(askToOpenSystemSettings(kit::dialogConfirmFace(
        i18n(QStringLiteral("settings.notifications_enable_title")),
        i18n(QStringLiteral("settings.notifications_permission_subtitle")), i18n(QStringLiteral("common.cancel")),
        i18n(QStringLiteral("settings.open_system_settings")))));
}

Task<void> SettingsScreen::askToOpenSystemSettings(ConfirmFace face) {
    // The dialog stays while the system's settings open, then goes whatever they answered.
    co_await ConfirmDialog::ask(this, face, [state = state_]() -> Task<bool> {
        // Resolves true once the system settings have been opened, whatever the user does there.
        co_await state->openSystemSettings();
        co_return true;
    });
}

ConfirmDialog* SettingsScreen::openAccountDialog(bool deletion) {
    // One flag picks the title, message and confirm label for either deletion or consent
    // withdrawal.
    const QString title = i18n(deletion ? QStringLiteral("settings.delete_account") : QStringLiteral("settings.withdraw_consent"));
    const QString message = i18n(deletion ? QStringLiteral("settings.delete_account_confirm")
                                          : QStringLiteral("settings.withdraw_consent_confirm"));
    const QString confirm = i18n(deletion ? QStringLiteral("common.delete") : QStringLiteral("settings.withdraw"));
    // The confirm button is red for deletion and amber for withdrawal.
    return startAsking(askAboutAccount(deletion, kit::dialogConfirmFace(title, message, i18n(QStringLiteral("common.cancel")),
                                                                        confirm, QColor(deletion ? kRed : kAmber))));
}

Task<void> SettingsScreen::askAboutAccount(bool deletion, ConfirmFace face) {
    // The request runs with the dialog up; a failure leaves it open for another try.
    const bool done = co_await ConfirmDialog::ask(this, face, [state = state_, deletion]() -> Task<bool> {
        if (deletion) co_return co_await state->deleteAccount();
        co_return co_await state->withdrawConsent();
    });
    // Only a true result from the dialog leads to the welcome route.
    if (done) navigate(AppRoutes::welcome);
}

Overlay* SettingsScreen::openLicences() {
    // Each call builds fresh licences content and opens it as a sheet.
    return Overlay::open(this, licencesContent(), Overlay::Kind::sheet);
}

}  // namespace korvanta
