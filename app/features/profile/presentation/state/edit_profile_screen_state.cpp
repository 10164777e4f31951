/*
 * Holds the edit-profile form's data and runs its work as coroutines in three separate scopes:
 * load fills the fields once at construction, save sends the trimmed changes and reloads the
 * current user, and pickAvatar uploads a picked picture and stores its address. The form fields
 * are public values the screen reads and writes; changed asks for a redraw, while closeRequested
 * and noticeRequested report outcomes. The saving and uploading flags make a second call return at
 * once while the same action is still running.
 */
#include "features/profile/presentation/state/edit_profile_screen_state.h"

#include "features/profile/data/avatar_image_picker.h"
#include "core/localization/i18n_text.h"
#include "platform/core/exception.h"
#include "shared/providers/current_user_provider.h"
#include "shared/repositories/user_repository.h"
#include "core/backend_session.h"

#include <QRegularExpression>

namespace korvanta {

EditProfileScreenState::EditProfileScreenState(ProviderContainer& container, QObject* parent)
    : QObject(parent), container_(container) {
    loadScope_.launch(load());
}

EditProfileScreenState::~EditProfileScreenState() = default;

Task<void> EditProfileScreenState::load() {
    try {
        const auto repository = container_.read(userRepositoryProvider);
        const std::optional<AppUser> user = co_await repository->getCurrentUserProfile();
        // Without a user the fields stay empty; loading is cleared and changed emitted on every
        // path, so the form always leaves its loading state.
        if (user) {
            displayName = user->displayName.value_or(QString());
            username = user->username.value_or(QString());
            bio = user->bio.value_or(QString());
            // loadedBio_ keeps the bio as loaded, apart from the editable bio, for bioEdited to
            // use.
            loadedBio_ = bio;
            avatarUrl = user->avatarUrl;
        }
    } catch (...) {
        // The form opens empty; the repository has logged the failure.
    }
    loading = false;
    emit changed();
}

// Example: "  @john_doe " gives username "john_doe"; every '@' is removed, not just a leading one,
// so "a@b" becomes "ab". An empty or blank username and an absent bio leave those update fields
// unset.
ProfileUpdate EditProfileScreenState::updateFor(const QString& displayName, const QString& username,
                                                const std::optional<QString>& bio) {
    ProfileUpdate update;
    update.displayName = displayName.trimmed();
    const QString trimmed = username.trimmed();
    if (!trimmed.isEmpty()) {
        update.username = QString(trimmed).remove(QLatin1Char('@'));
    }
    if (bio) {
        update.bio = bio->trimmed();
    }
    return update;
}

// An edit is taken when it fits or does not grow the text. If the text was already at or over the
// limit, a growing edit is refused; otherwise it is cut: with a limit L, before of L−5 characters
// and a paste of 10 gives after of L+5, and only its first L characters are kept.
QString EditProfileScreenState::bioAfterEdit(const QString& before, const QString& after) {
    if (after.size() <= kBioMaxLength || after.size() <= before.size()) {
        return after;
    }
    if (before.size() >= kBioMaxLength) {
        return before;  // already at or past the limit: nothing more goes in
    }
    return after.left(kBioMaxLength);
}

// Matching is case-insensitive, so any message naming the username key or a duplicate username
// becomes the friendly text; all others are shown after the generic error label.
QString EditProfileScreenState::saveErrorText(const QString& failure) {
    const QString lower = failure.toLower();
    if (lower.contains(QLatin1String("users_username_key")) ||
        (lower.contains(QLatin1String("duplicate key")) && lower.contains(QLatin1String("username")))) {
        return i18n(QStringLiteral("profile.username_taken"));
    }
    return i18n(QStringLiteral("common.error")) + QStringLiteral(": ") + failure;
}

// Examples: "photo.JPEG" gives "jpeg", "a.tar.gz" gives "gz", "photo" with no dot or "x.heic123"
// with seven characters falls back to "jpg".
QString EditProfileScreenState::avatarExtension(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : path.mid(dot + 1).toLower();
    static const QRegularExpression allowed(QStringLiteral("^[a-z0-9]{1,5}$"));
    return allowed.match(extension).hasMatch() ? extension : QStringLiteral("jpg");
}

void EditProfileScreenState::save() {
    if (saving) {
        return;
    }
    saving = true;
    emit changed();
    // The bio is sent only when edited, otherwise left unset; the values are copied into the
    // coroutine at launch, so later typing does not change a save already running.
    saveScope_.launch(runSave(displayName, username, bioEdited() ? std::optional<QString>(bio) : std::nullopt));
}

Task<void> EditProfileScreenState::runSave(QString name, QString user, std::optional<QString> about) {
    std::optional<QString> failure;
    try {
        const auto repository = container_.read(userRepositoryProvider);
        co_await repository->updateProfile(updateFor(name, user, about));
        // The current user is reloaded before closing, so screens watching it see the new values.
        co_await container_.read(currentUserProvider.notifier()).loadUser();
        saving = false;
        emit changed();
        emit closeRequested();
        // Returning here skips the failure handling below, which therefore runs only after a
        // caught exception, when failure is always set.
        co_return;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    saving = false;
    emit changed();
    emit noticeRequested(saveErrorText(*failure));
}

void EditProfileScreenState::pickAvatar() {
    if (uploading) {
        return;
    }
    uploading = true;
    avatarScope_.launch(runPickAvatar());
}

Task<void> EditProfileScreenState::runPickAvatar() {
    std::optional<QString> failure;
    try {
        const auto picker = container_.read(avatarImagePickerProvider);
        // A cancelled pick yields no image; then nothing is uploaded and no notice is shown.
        const std::optional<PickedImage> picked = co_await picker->pickImage(ImagePickOptions{});
        if (picked) {
            const QString userId =
                container_.read(backendSessionProvider).requireUserId(QStringLiteral("User not authenticated"));
            const auto repository = container_.read(userRepositoryProvider);
            const QString url = co_await repository->uploadAvatar(userId, picked->bytes, avatarExtension(picked->path));
            ProfileUpdate update;
            update.avatarUrl = url;
            // Only avatarUrl is set in this update, so the other profile fields are left as they
            // are.
            co_await repository->updateProfile(update);
            co_await container_.read(currentUserProvider.notifier()).loadUser();
            avatarUrl = url;
            emit changed();
        }
    } catch (const AvatarFileRejected& rejected) {
        failure = rejected.message();
    } catch (...) {
        failure = i18n(QString::fromUtf8("common.error")) + QString::fromUtf8(": ") + errorText(std::current_exception());
    }
    // uploading is cleared on every path, but changed is emitted only after a successful upload.
    uploading = false;
    if (failure) {
        emit noticeRequested(*failure);
    }
}

}  // namespace korvanta
