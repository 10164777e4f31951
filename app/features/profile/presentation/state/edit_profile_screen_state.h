// EditProfileScreenState: the logic of the profile editor ("/profile/edit") without widgets:
// the three fields, the avatar address, loading and saving, Load (the signed-in driver's row
// into the fields), Save (trimmed values, the user name without "@", then the current user
// reloaded and the page closed) and Pick the avatar (a picture chosen, uploaded at once and
// stored in the profile). Results that arrive after the page is gone are dropped.
#pragma once

#include "platform/async/task_scope.h"
#include "platform/state/state.h"

#include <QObject>
#include <QString>

#include <optional>

namespace korvanta {

struct ProfileUpdate;

class EditProfileScreenState : public QObject {
    Q_OBJECT
public:
    static constexpr int kBioMaxLength = 200;

    explicit EditProfileScreenState(ProviderContainer& container, QObject* parent = nullptr);
    ~EditProfileScreenState() override;

    QString displayName;
    QString username;
    QString bio;
    std::optional<QString> avatarUrl;
    bool loading = true;
    bool saving = false;
    bool uploading = false;

    void setDisplayName(const QString& text) { displayName = text; }
    void setUsername(const QString& text) { username = text; }
    // The bio as the field holds it; see bioAfterEdit for the limit.
    void setBio(const QString& text) { bio = text; }
    // Whether the bio differs from the one loaded: only then does Save send it, so a stored
    // bio longer than the field's limit survives a save of the other fields.
    bool bioEdited() const { return bio != loadedBio_; }

    // Ignored while a save runs.
    void save();
    // Ignored while an avatar is being chosen or uploaded.
    void pickAvatar();

    // The update Save sends for the fields; a bio left out leaves the stored one as it is.
    static ProfileUpdate updateFor(const QString& displayName, const QString& username,
                                   const std::optional<QString>& bio);
    // The bio field's text after an edit turned `before` into `after`. Typing stops at
    // kBioMaxLength characters: a longer text is cut to the limit. A stored bio already longer
    // than that (written elsewhere) is shown whole and may be shortened, but an edit that
    // makes it longer still is refused.
    static QString bioAfterEdit(const QString& before, const QString& after);
    // The notice of a failed save: "profile.username_taken" for the user-name key (or a
    // duplicate key about the user name), else "common.error" + ": " + the text.
    static QString saveErrorText(const QString& failure);
    // The stored extension of a picked file: the part after the last "." lower-cased when it
    // is one to five letters or digits, else "jpg".
    static QString avatarExtension(const QString& path);

signals:
    void changed();
    void closeRequested();
    void noticeRequested(const QString& text);

private:
    Task<void> load();
    Task<void> runSave(QString displayName, QString username, std::optional<QString> bio);
    Task<void> runPickAvatar();

    ProviderContainer& container_;
    QString loadedBio_;
    TaskScope loadScope_;
    TaskScope saveScope_;
    TaskScope avatarScope_;  // the scopes last: destroyed first
};

}  // namespace korvanta
