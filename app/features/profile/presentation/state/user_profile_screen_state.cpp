/*
 * Backs a driver's public profile page. userProfileByIdProvider fetches one row per user id from
 * the user repository, and values() turns that row, or its absence, into what the page shows.
 * write() opens a direct chat room through the chat repository. The writing flag blocks a second
 * opening, and it is cleared and changed() is emitted before either navigateRequested or
 * noticeRequested.
 */
#include "features/profile/presentation/state/user_profile_screen_state.h"

#include "core/localization/i18n_text.h"
#include "platform/core/exception.h"
#include "shared/navigation/app_routes.h"
#include "shared/repositories/chat_repository.h"
#include "shared/repositories/user_repository.h"
#include "core/backend_session.h"

namespace korvanta {

namespace {

Task<std::optional<AppUser>> loadProfile(std::shared_ptr<UserRepository> repository, QString userId) {
    // The repository and the id are by-value parameters, so the coroutine frame holds its own
    // copies across the await.
    co_return co_await repository->getUserById(userId);
}

}  // namespace

const platform::state::FutureProviderFamily<std::optional<AppUser>, QString> userProfileByIdProvider(
    [](Ref& ref, const QString& userId) { return loadProfile(ref.watch(userRepositoryProvider), userId); });

UserProfileScreenState::UserProfileScreenState(ProviderContainer& container, QString userId,
                                               std::optional<QString> name, QObject* parent)
    : QObject(parent), container_(container), userId_(std::move(userId)), name_(std::move(name)) {}

UserProfileScreenState::~UserProfileScreenState() = default;

bool UserProfileScreenState::isOwnProfile() const {
    return container_.read(backendSessionProvider).userId() == userId_;
}

PublicProfileValues UserProfileScreenState::values(const std::optional<AppUser>& user) const {
    PublicProfileValues v;
    // The name comes first from the row's display name (kept even when empty), then from the name
    // the page was opened with, then from the translated fallback.
    if (user && user->displayName) {
        v.name = *user->displayName;
    } else if (name_) {
        v.name = *name_;
    } else {
        v.name = i18n(QStringLiteral("chat.user_fallback"));
    }
    if (!user) {
        return v;
    }
    static_cast<ProfileFacts&>(v) = ProfileFacts::of(*user);
    v.systemDemo = user->isSystemDemo;
    // A bio made only of white space is dropped, so the page receives none.
    if (user->bio && !user->bio->trimmed().isEmpty()) {
        v.bio = user->bio;
    }
    return v;
}

QString UserProfileScreenState::writeErrorText(const QString& failure) {
    // The text is lower-cased first, so the match ignores case.
    if (failure.toLower().contains(QLatin1String("invalid_target_user"))) {
        return i18n(QStringLiteral("chat.error_invalid_target_user"));
    }
    return i18n(QStringLiteral("chat.send_failed")) + QStringLiteral(": ") + failure;
}

void UserProfileScreenState::write() {
    if (writing || isOwnProfile()) {
        return;
    }
    // The flag is set and announced before the task starts, so a second tap during the opening
    // returns at the check above.
    writing = true;
    emit changed();
    scope_.launch(runWrite(userId_));
}

Task<void> UserProfileScreenState::runWrite(QString userId) {
    std::optional<QString> failure;
    try {
        const auto chats = container_.read(chatRepositoryProvider);
        const DirectRoomOpenResult room = co_await chats->openDirectRoom(userId);
        // On success the flag is cleared before the navigation request, so the page shows the idle
        // state if it stays.
        writing = false;
        emit changed();
        emit navigateRequested(AppRoutes::chatRoomLocation(room.id, room.name));
        co_return;
    } catch (...) {
        // Any exception is turned into text by errorText; the notice is sent after the handler
        // ends.
        failure = errorText(std::current_exception());
    }
    // Only reached after an exception, so failure always holds a value here.
    writing = false;
    emit changed();
    emit noticeRequested(writeErrorText(*failure));
}

}  // namespace korvanta
