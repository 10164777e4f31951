/*
 * Shows another driver's public profile as a pushed page: an app bar over a body whose one child
 * is replaced on each render, with the page placed over an animated background. render watches the
 * profile keyed by state_'s user id, and state_'s changed signal also calls render, so both new
 * data and local state such as writing redraw the page. buildContent takes its display values from
 * state_->values and lays out the header, three stat rows, an optional bio and two buttons.
 * Navigation asked for by the state arrives through navigateRequested and is pushed by navigate;
 * notices are shown with kit::showNotice.
 */
#include "features/profile/presentation/screens/user_profile_screen.h"

#include "core/service_providers.h"
#include "core/theme/app_theme.h"
#include "core/localization/i18n_text.h"
#include "core/theme/palette.h"
#include "features/profile/presentation/state/profile_screen_state.h"
#include "features/profile/presentation/widgets/tag_pill.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "shared/navigation/app_routes.h"
#include "shared/services/avatar_image_loader.h"
#include "shared/widgets/animated_ru_background.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/kit_overlay.h"
#include "shared/widgets/kit_page.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/line_icons.h"
#include "shared/widgets/user_identity_avatar.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvanta {

using namespace kit;
using profile_ui::tagPill;

namespace {

// The business tag here uses the info blue, while the profile tab draws the same badge in gold.
constexpr QRgb kBusinessBlue = palette::info;

// A label at the start and a bold value at the end, in a faint box.
QWidget* statRow(const QString& label, const QString& value, const QString& name, QWidget* parent) {
    const ThemeData theme = AppTheme::darkTheme();
    auto* box = new Card(QColor(255, 255, 255, 14), QColor(255, 255, 255, 24), 12, parent);
    box->setObjectName(name);
    box->column()->setContentsMargins(14, 12, 14, 12);
    auto* row = new QHBoxLayout;
    row->addWidget(plainText(label, TextStyle{14, 400, theme.secondaryText}, box), 1);
    QLabel* shown = plainText(value, TextStyle{15, 700, Qt::white}, box, false);
    shown->setObjectName(QStringLiteral("statValue"));
    row->addWidget(shown);
    box->column()->addLayout(row);
    return box;
}

// filled picks between the filled and outlined looks; all wide buttons share the 46 px height and
// 20 px icon.
QPushButton* wideButton(const QIcon& icon, const QString& label, const QString& name, bool filled, QWidget* parent) {
    auto* button = new QPushButton(icon, label, parent);
    button->setObjectName(name);
    button->setFixedHeight(46);
    button->setIconSize(QSize(20, 20));
    button->setCursor(Qt::PointingHandCursor);
    kit::setLook(button, filled ? Look::ProfileWideFilled : Look::ProfileWideOutlined);
    return button;
}

}  // namespace

// The user id and the optional name are moved into the state object; consumer_ calls render back
// when a watched provider changes.
UserProfileScreen::UserProfileScreen(ProviderContainer& container, QString userId, std::optional<QString> name,
                                     QWidget* parent)
    : StateScreen(parent, container, std::move(userId), std::move(name)),
      consumer_(container, this, &UserProfileScreen::render) {
    setObjectName(QStringLiteral("UserProfileScreen"));
    // buildPushedPage returns the outer layout, the page and the column that the app bar and body
    // go into.
    const auto [outer, page, column] = kit::buildPushedPage(this);
    column->addWidget(new PageAppBar(i18n(QString::fromLatin1(kTitleKey))));
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(body_, 1);
    // The page is handed to the background widget, and that background is what sits in the outer
    // layout.
    outer->addWidget(new AnimatedRuBackground(page, true, true, 0.36, this));
    // Two sources trigger a redraw: provider changes through consumer_ and state changes through
    // changed.
    connect(state_, &UserProfileScreenState::changed, this, &UserProfileScreen::render);
    connect(state_, &UserProfileScreenState::navigateRequested, this, &UserProfileScreen::navigate);
    connect(state_, &UserProfileScreenState::noticeRequested, this,
            [this](const QString& text) { kit::showNotice(this, text); });
    render();
}

void UserProfileScreen::navigate(const QString& location) {
    if (auto* router = platform::router::Navigator::routerOf(this)) {
        router->push(location);
    }
}

void UserProfileScreen::render() {
    // The provider is looked up for state_'s user id, so the watch subscribes to that one user's
    // profile.
    const auto profile = consumer_.watch(userProfileByIdProvider(state_->userId()));
    QWidget* next = profile.when(
        [this](const std::optional<AppUser>& user) -> QWidget* { return buildContent(user); },
        [&profile](const std::exception_ptr&) -> QWidget* {
            auto* holder = new QWidget;
            holder->setObjectName(QStringLiteral("userProfileFailure"));
            auto* layout = new QVBoxLayout(holder);
            QLabel* text = plainText(i18n(QStringLiteral("common.error")) + QStringLiteral(": ") + profile.errorText(),
                                     TextStyle{15, 400, Qt::white}, holder);
            text->setAlignment(Qt::AlignCenter);
            layout->addWidget(text, 0, Qt::AlignCenter);
            return holder;
        },
        []() -> QWidget* { return kit::loadingRingPane(QStringLiteral("userProfileLoading")); });
    kit::replaceShown(body_, shown_, next);
}

QWidget* UserProfileScreen::buildContent(const std::optional<AppUser>& user) {
    const ThemeData theme = AppTheme::darkTheme();
    // values derives the display values from the loaded user together with the state, which also
    // holds the name the page was opened with.
    const PublicProfileValues v = state_->values(user);
    QVBoxLayout* column = nullptr;
    QScrollArea* area = scrollColumn(&column, 16, 12);
    area->setObjectName(QStringLiteral("userProfileContent"));
    QWidget* content = area->widget();

    auto* header = new Card(QColor(255, 255, 255, 16), QColor(255, 255, 255, 28), 18, content);
    header->setObjectName(QStringLiteral("userProfileHeader"));
    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(12);
    // The avatar is 56 px here and top-aligned, so it stays at the top when the text column grows
    // taller.
    auto* avatar = new UserIdentityAvatar(v.avatarUrl, v.name, v.rank, v.business, v.verified, 56, header);
    avatar->setObjectName(QStringLiteral("userProfileAvatar"));
    avatar->setImageLoader(consumer_.read(avatarImageLoaderProvider));
    headerRow->addWidget(avatar, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel* name = plainText(v.name, TextStyle{18, 700, Qt::white}, header);
    name->setObjectName(QStringLiteral("userProfileName"));
    texts->addWidget(name);
    if (v.username) {
        QLabel* username = plainText(QStringLiteral("@") + *v.username, TextStyle{13, 400, theme.secondaryText}, header);
        username->setObjectName(QStringLiteral("userProfileUsername"));
        texts->addWidget(username);
    }
    QLabel* rank = plainText(i18n(QStringLiteral("profile.fuel_hero")) + QStringLiteral(" · ") +
                                 i18n(QStringLiteral("fuel_hero.rank_") + v.rank.toLower()),
                             TextStyle{13, 600, theme.colors.primary}, header);
    rank->setObjectName(QStringLiteral("userProfileRank"));
    texts->addWidget(rank);
    // The tag row is built only when at least one tag applies, so no empty row is added to the
    // header.
    if (v.business || v.systemDemo) {
        auto* tags = new QHBoxLayout;
        tags->setSpacing(6);
        if (v.business) {
            QWidget* tag = tagPill(i18n(QStringLiteral("business.account_badge")), QColor(kBusinessBlue),
                                   LineIcon::storefront, header);
            tag->setObjectName(QStringLiteral("userProfileBusinessTag"));
            tags->addWidget(tag);
        }
        if (v.systemDemo) {
            QWidget* tag = tagPill(i18n(QStringLiteral("profile.system_account")), QColor(palette::primary), LineIcon::chip, header);
            tag->setObjectName(QStringLiteral("userProfileSystemTag"));
            tags->addWidget(tag);
        }
        tags->addStretch(1);
        texts->addLayout(tags);
    }
    headerRow->addLayout(texts, 1);
    header->column()->addLayout(headerRow);
    column->addWidget(header);

    column->addWidget(statRow(i18n(QStringLiteral("profile.posts_count")), QString::number(v.posts),
                              QStringLiteral("userProfilePosts"), content));
    column->addWidget(statRow(i18n(QStringLiteral("profile.helpful_count")), QString::number(v.helpful),
                              QStringLiteral("userProfileHelpful"), content));
    column->addWidget(statRow(i18n(QStringLiteral("profile.rating")), ProfileScreenState::formatRating(v.rating),
                              QStringLiteral("userProfileRating"), content));
    // The bio card is left out entirely when there is no bio.
    if (v.bio) {
        auto* box = new Card(QColor(255, 255, 255, 14), QColor(255, 255, 255, 24), 12, content);
        box->setObjectName(QStringLiteral("userProfileBio"));
        QLabel* bio = plainText(*v.bio, TextStyle{14, 400, Qt::white}, box);
        bio->setObjectName(QStringLiteral("userProfileBioText"));
        box->column()->addWidget(bio);
        column->addWidget(box);
    }

    // The button is disabled on one's own profile and while state_->writing is set; since changed
    // redraws, a new button with a fresh enabled state appears when writing flips.
    const bool own = state_->isOwnProfile();
    QPushButton* write = wideButton(lineIcon(LineIcon::chat, Qt::white),
                                    i18n(own ? QStringLiteral("chat.this_is_you") : QStringLiteral("chat.write_to_user")),
                                    QStringLiteral("userProfileWrite"), true, content);
    write->setEnabled(!own && !state_->writing);
    connect(write, &QPushButton::clicked, state_, &UserProfileScreenState::write);
    // writeButton_ points at this build's button and turns null once the content is replaced by a
    // loading or error pane.
    writeButton_ = write;
    column->addWidget(write);
    QPushButton* chats = wideButton(lineIcon(LineIcon::forum, Qt::white), i18n(QStringLiteral("chat.open_chat_list")),
                                    QStringLiteral("userProfileChats"), false, content);
    // The chat list is opened with the router's go rather than the push used by navigate.
    connect(chats, &QPushButton::clicked, this, [this] {
        if (auto* router = platform::router::Navigator::routerOf(this)) {
            router->go(AppRoutes::chat);
        }
    });
    column->addWidget(chats);
    column->addStretch(1);
    return area;
}

}  // namespace korvanta
