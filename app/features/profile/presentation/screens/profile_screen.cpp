/*
 * Builds the profile tab: a fixed app bar with a settings gear above a body layout whose one child
 * is replaced on every render. render watches the current-user and active-offline-region providers
 * through consumer_, so a change in either rebuilds the body, and the user state picks between the
 * content, a retry pane and a loading ring. buildContent takes the header values from
 * ProfileScreenState::header and the rows from ProfileScreenState::menuEntries, keeps weak
 * pointers to the rows for menuRows, and sends every tap through push. Widgets that lie over the
 * animated backdrop are registered with AnimatedRuBackground::keepCardPicture.
 */
#include "features/profile/presentation/screens/profile_screen.h"

#include "core/service_providers.h"
#include "core/theme/app_theme.h"
#include "core/localization/i18n_text.h"
#include "core/theme/palette.h"
#include "features/profile/presentation/widgets/tag_pill.h"
#include "platform/i18n/translator.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "shared/navigation/app_routes.h"
#include "shared/providers/current_user_provider.h"
#include "features/offline_regions/presentation/providers/offline_region_providers.h"
#include "shared/widgets/animated_ru_background.h"
#include "shared/services/avatar_image_loader.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/kit_overlay.h"
#include "shared/widgets/kit_page.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/layout_child.h"
#include "shared/widgets/line_icons.h"
#include "shared/widgets/shell_tab_app_bar.h"
#include "shared/widgets/user_identity_avatar.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvanta {

using namespace kit;
using profile_ui::tagPill;


namespace {

constexpr QRgb kOnline = palette::success;
constexpr QRgb kGold = palette::gold;

// One counter: the value (bold, with an optional icon before it) over the label.
QWidget* statItem(const QString& label, const QString& value, std::optional<LineIcon> icon, const QColor& iconColor,
                  QWidget* parent) {
    // Only the caption colour comes from the theme; the value is always white.
    const ThemeData theme = AppTheme::darkTheme();
    auto* item = new QWidget(parent);
    item->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(item);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(2);
    auto* valueRow = new QHBoxLayout;
    valueRow->setSpacing(4);
    valueRow->addStretch(1);
    // Without an icon the value sits alone between the two stretches, so it stays centred in its
    // column either way.
    if (icon) {
        auto* glyph = new QLabel(item);
        glyph->setPixmap(lineIconPixmap(*icon, iconColor, 16, item->devicePixelRatioF()));
        kit::setLook(glyph, Look::Transparent);
        valueRow->addWidget(glyph);
    }
    QLabel* valueLabel = plainText(value, TextStyle{20, 700, Qt::white}, item, false);
    // All three counters give their value label this same object name, so the name alone does not
    // tell them apart.
    valueLabel->setObjectName(QStringLiteral("statValue"));
    valueRow->addWidget(valueLabel);
    valueRow->addStretch(1);
    column->addLayout(valueRow);
    QLabel* caption = plainText(label, TextStyle{12, 400, theme.secondaryText}, item);
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    return item;
}

// A fixed one-pixel-wide frame set between counters; its colour comes from the FaintLine look.
QFrame* verticalDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedWidth(1);
    kit::setLook(line, Look::FaintLine);
    return line;
}

}  // namespace

// consumer_ is built after the StateScreen base and calls render again whenever a provider that
// render watched changes.
ProfileScreen::ProfileScreen(ProviderContainer& container, QWidget* parent)
    : StateScreen(parent, container), consumer_(container, this, &ProfileScreen::render) {
    setObjectName(QStringLiteral("ProfileScreen"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = bareColumn(this);
    QToolButton* gear = iconButton(lineIcon(LineIcon::gear, Qt::white), 22, QStringLiteral("profileSettingsButton"));
    // The gear does nothing if push finds no router above this widget.
    connect(gear, &QToolButton::clicked, this, [this] { push(AppRoutes::settings); });
    auto* bar = new ShellTabAppBar(i18n(QString::fromLatin1(kTitleKey)), nullptr, {gear});
    // What lies over the backdrop is drawn from pictures of itself while cars pass beneath.
    AnimatedRuBackground::keepCardPicture(bar);
    column->addWidget(bar);
    // The body is added with stretch 1, so the shown pane takes all the height left below the bar.
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(body_, 1);
    // The first render both fills the body and makes consumer_ start watching the two providers.
    render();
    // After the first frame: fresh counters whenever the tab's page is built.
    QTimer::singleShot(0, state_, &ProfileScreenState::reloadUser);
}

// menuRows_ holds QPointers, so rows deleted by a later rebuild come back null and are dropped
// here; qobject_cast also drops anything that is not a TapRow.
QList<TapRow*> ProfileScreen::menuRows() const {
    QList<TapRow*> rows;
    for (const QPointer<QWidget>& row : menuRows_) {
        if (auto* tap = qobject_cast<TapRow*>(row.data())) {
            rows.append(tap);
        }
    }
    return rows;
}

// Navigation is skipped silently when no router is found, for example while the screen is not yet
// inside a routed tree.
void ProfileScreen::push(const QString& location) {
    if (auto* router = platform::router::Navigator::routerOf(this)) {
        router->push(location);
    }
}

// The scroll offset is read from the old pane before it is replaced and put back on the new one,
// so a rebuild keeps the reader's place: scrolled 340 px, a region change rebuilds, the new area
// is set to 340. Loading and failure panes are not scroll areas, so after them the offset starts
// at 0.
void ProfileScreen::render() {
    const CurrentUserState user = consumer_.watch(currentUserProvider);
    // The result is ignored: this watch only subscribes, so a region change triggers render;
    // buildContent reads the region name itself.
    consumer_.watch(activeOfflineRegionProvider);
    auto* previous = qobject_cast<QScrollArea*>(shown_.data());
    const int scrolled = previous ? previous->verticalScrollBar()->value() : 0;
    // when chooses by the user state: loaded data, including an empty optional, goes to
    // buildContent, an error to the retry pane, and anything still loading to a ring.
    QWidget* next = user.when(
        [this](const std::optional<AppUser>& value) -> QWidget* { return buildContent(value); },
        [this](const std::exception_ptr&) -> QWidget* { return buildFailure(); },
        []() -> QWidget* { return kit::loadingRingPane(QStringLiteral("profileLoading")); });
    kit::replaceShown(body_, shown_, next);
    if (auto* area = qobject_cast<QScrollArea*>(next)) {
        area->verticalScrollBar()->setValue(scrolled);
    }
}

// The retry button hands the work to ProfileScreenState::retry; the pane is replaced only when a
// later render sees a new user state.
QWidget* ProfileScreen::buildFailure() {
    const ThemeData theme = AppTheme::darkTheme();
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("profileFailure"));
    auto* layout = new QVBoxLayout(holder);
    layout->addStretch(1);
    auto* icon = new QLabel(holder);
    icon->setPixmap(lineIconPixmap(LineIcon::cloudOff, QColor(palette::neutral), 48, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    QLabel* text = plainText(i18n(QStringLiteral("common.network_error")), TextStyle{15, 400, QColor(palette::neutral)}, holder);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    auto* retry = new QPushButton(i18n(QStringLiteral("common.retry")), holder);
    retry->setObjectName(QStringLiteral("profileRetry"));
    kit::setLook(retry, Look::ProfileRetry);
    // The connection is made to state_, so the click goes to the state object rather than to this
    // widget.
    connect(retry, &QPushButton::clicked, state_, &ProfileScreenState::retry);
    layout->addWidget(retry, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return holder;
}

// The header is computed against DateTime::now() at build time, so any time-dependent text in it
// stays as it was until render runs again.
QWidget* ProfileScreen::buildContent(const std::optional<AppUser>& user) {
    const ThemeData theme = AppTheme::darkTheme();
    const ProfileHeader h = ProfileScreenState::header(user, DateTime::now());
    QVBoxLayout* column = nullptr;
    QScrollArea* area = scrollColumn(&column, 16, 10);
    area->setObjectName(QStringLiteral("profileContent"));
    QWidget* content = area->widget();

    auto* avatar = new UserIdentityAvatar(h.avatarUrl, h.name, h.rank, h.business, h.verified, 90, content);
    avatar->setObjectName(QStringLiteral("profileAvatar"));
    // The loader is read, not watched, so a change of loader alone does not rebuild the screen.
    avatar->setImageLoader(consumer_.read(avatarImageLoaderProvider));
    AnimatedRuBackground::keepCardPicture(avatar);
    column->addWidget(avatar, 0, Qt::AlignHCenter);

    QLabel* name = plainText(h.name, TextStyle{22, 700, Qt::white}, content);
    name->setObjectName(QStringLiteral("profileName"));
    name->setAlignment(Qt::AlignCenter);
    AnimatedRuBackground::keepCardPicture(name);
    column->addWidget(name);
    if (h.username) {
        QLabel* username = plainText(QStringLiteral("@") + *h.username, TextStyle{14, 400, theme.secondaryText}, content);
        username->setObjectName(QStringLiteral("profileUsername"));
        username->setAlignment(Qt::AlignCenter);
        AnimatedRuBackground::keepCardPicture(username);
        column->addWidget(username);
    }
    // Both are needed: the button shows the short id, but the click copies the full id from user.
    if (h.shortId && user) {
        auto* idButton = new QPushButton(content);
        idButton->setObjectName(QStringLiteral("profileIdButton"));
        idButton->setCursor(Qt::PointingHandCursor);
        idButton->setText(QStringLiteral("ID: ") + *h.shortId);
        idButton->setIcon(lineIcon(LineIcon::copy, theme.secondaryText));
        idButton->setIconSize(QSize(14, 14));
        // Right-to-left layout puts the copy icon after the text instead of before it.
        idButton->setLayoutDirection(Qt::RightToLeft);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(13);
        idButton->setFont(mono);
        kit::setLook(idButton, Look::ProfileIdButton);
        // The full id is copied into the lambda so the handler holds its own value and does not
        // refer back to user.
        const QString fullId = user->id;
        connect(idButton, &QPushButton::clicked, this, [this, fullId] {
            QApplication::clipboard()->setText(fullId);
            kit::showNotice(this, QStringLiteral("ID ") + i18n(QStringLiteral("chat.copied")));
        });
        AnimatedRuBackground::keepCardPicture(idButton);
        column->addWidget(idButton, 0, Qt::AlignHCenter);
    }

    // Presence.
    {
        // When offline the text uses the theme's secondary colour while the dot below uses the
        // neutral palette colour.
        const QColor color = h.online ? QColor(kOnline) : theme.secondaryText;
        auto* pill = new Card(QColor(255, 255, 255, 18), QColor(), 14, content);
        pill->setObjectName(QStringLiteral("profilePresence"));
        AnimatedRuBackground::keepCardPicture(pill);
        pill->column()->setContentsMargins(12, 5, 12, 5);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* dot = new QLabel(pill);
        dot->setFixedSize(8, 8);
        kit::setLook(dot, Look::StatusDot, h.online ? QColor(kOnline) : QColor(palette::neutral));
        row->addWidget(dot);
        QLabel* seen = plainText(h.lastSeen, TextStyle{13, 500, color}, pill, false);
        seen->setObjectName(QStringLiteral("profileLastSeen"));
        row->addWidget(seen);
        pill->column()->addLayout(row);
        // A Maximum horizontal policy keeps the pill no wider than its content, so it centres
        // instead of filling the row.
        pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        column->addWidget(pill, 0, Qt::AlignHCenter);
    }

    // Tags.
    {
        auto* tags = new QHBoxLayout;
        tags->setSpacing(8);
        tags->addStretch(1);
        // The rank key is built from the lowercased rank: a rank of "Gold" would be looked up as
        // fuel_hero.rank_gold.
        QWidget* hero = tagPill(i18n(QStringLiteral("profile.fuel_hero")) + QStringLiteral(" — ") +
                                    i18n(QStringLiteral("fuel_hero.rank_") + h.rank.toLower()),
                                theme.colors.primary, LineIcon::flame, content);
        hero->setObjectName(QStringLiteral("profileHeroTag"));
        AnimatedRuBackground::keepCardPicture(hero);
        tags->addWidget(hero);
        if (h.business) {
            QWidget* business = tagPill(i18n(QStringLiteral("business.account_badge")), QColor(kGold), LineIcon::storefront, content);
            business->setObjectName(QStringLiteral("profileBusinessTag"));
            AnimatedRuBackground::keepCardPicture(business);
            tags->addWidget(business);
        }
        tags->addStretch(1);
        column->addLayout(tags);
    }

    // Counters.
    {
        auto* card = new Card(QColor(255, 255, 255, 16), QColor(255, 255, 255, 28), 16, content);
        card->setObjectName(QStringLiteral("profileStats"));
        AnimatedRuBackground::keepCardPicture(card);
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        // Each counter gets stretch 1, so the three share the width equally while the two dividers
        // stay one pixel wide.
        row->addWidget(statItem(i18n(QStringLiteral("profile.posts_count")), QString::number(h.posts), std::nullopt, {}, card), 1);
        row->addWidget(verticalDivider(card));
        row->addWidget(statItem(i18n(QStringLiteral("profile.helpful_count")), QString::number(h.helpful), std::nullopt, {}, card), 1);
        row->addWidget(verticalDivider(card));
        // Only the rating counter carries an icon, a gold star, and its text comes from
        // ProfileScreenState::formatRating.
        row->addWidget(statItem(i18n(QStringLiteral("profile.rating")), ProfileScreenState::formatRating(h.rating),
                                LineIcon::star, QColor(kGold), card),
                       1);
        card->column()->addLayout(row);
        column->addWidget(card);
    }
    // The hint looks at posts and helpful only; the rating plays no part in it.
    if (h.posts == 0 && h.helpful == 0) {
        QLabel* hint = plainText(i18n(QStringLiteral("profile.stats_empty")), TextStyle{13, 400, theme.secondaryText}, content);
        hint->setObjectName(QStringLiteral("profileStatsEmpty"));
        hint->setAlignment(Qt::AlignCenter);
        AnimatedRuBackground::keepCardPicture(hint);
        column->addWidget(hint);
    }

    auto* edit = new QPushButton(lineIcon(LineIcon::pencil, Qt::white), i18n(QStringLiteral("profile.edit_profile")), content);
    edit->setObjectName(QStringLiteral("profileEditButton"));
    edit->setCursor(Qt::PointingHandCursor);
    edit->setIconSize(QSize(20, 20));
    kit::setLook(edit, Look::ProfileEditButton);
    edit->setFixedHeight(48);
    connect(edit, &QPushButton::clicked, this, [this] { push(AppRoutes::editProfile); });
    AnimatedRuBackground::keepCardPicture(edit);
    column->addWidget(edit);

    // The menu.
    menuRows_.clear();
    // menuRows_ was emptied just above so it lists only this build's rows; the region is read, not
    // watched, since the watch in render already rebuilds on a region change.
    std::optional<QString> region;
    if (const auto active = consumer_.read(activeOfflineRegionProvider)) {
        region = active->name;
    }
    auto* menu = new Card(QColor(255, 255, 255, 12), QColor(), 16, content);
    AnimatedRuBackground::keepCardPicture(menu);
    menu->column()->setContentsMargins(0, 4, 0, 4);
    menu->column()->setSpacing(0);
    // The entries depend on both the user and the active region's name, which is passed as an
    // empty optional when no region is active.
    for (const ProfileMenuEntry& entry : ProfileScreenState::menuEntries(user, region)) {
        auto* row = new TapRow(profileMenuIcon(entry.kind, theme.secondaryText), entry.title, entry.subtitle, menu);
        row->setObjectName(QStringLiteral("profileMenu_") + profileMenuIconKindName(entry.kind));
        const std::optional<QString> location = entry.location;
        // Entries without a location give a row that does nothing when tapped.
        connect(row, &TapRow::clicked, this, [this, location] {
            if (location) {
                push(*location);
            }
        });
        menu->column()->addWidget(row);
        menuRows_.append(row);
    }
    column->addWidget(menu);
    column->addSpacing(100);
    return area;
}

}  // namespace korvanta
