// EditProfileScreen: the profile editor ("/profile/edit"): the avatar circle with its camera
// button (the picture is uploaded at once), the display name, the user name and the short bio
// (at most 200 characters, with a counter), and the save button in the app bar. Its logic
// lives in EditProfileScreenState.
#pragma once

#include "features/profile/presentation/state/edit_profile_screen_state.h"
#include "platform/state/state.h"
#include "shared/widgets/state_screen.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QStackedLayout;

namespace korvanta {

class AvatarCircle;

class EditProfileScreen : public StateScreen<EditProfileScreenState> {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "profile.edit_profile";
    explicit EditProfileScreen(ProviderContainer& container, QWidget* parent = nullptr);

    QLineEdit* displayNameField() const { return displayName_; }
    QLineEdit* usernameField() const { return username_; }
    QPlainTextEdit* bioField() const { return bio_; }
    QLabel* bioCounter() const { return counter_; }
    QPushButton* saveButton() const { return save_; }
    QToolButton* cameraButton() const { return camera_; }
    AvatarCircle* avatar() const { return avatar_; }

private:
    void render();
    void onBioEdited();

    QStackedLayout* stack_ = nullptr;
    QLineEdit* displayName_ = nullptr;
    QLineEdit* username_ = nullptr;
    QPlainTextEdit* bio_ = nullptr;
    QLabel* counter_ = nullptr;
    QPushButton* save_ = nullptr;
    QWidget* saving_ = nullptr;
    QToolButton* camera_ = nullptr;
    AvatarCircle* avatar_ = nullptr;
};

// The avatar circle of the editor: the picture at the address cropped to a circle, or a person
// symbol without one (or while it loads, or when it fails).
class AvatarCircle : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kMaxPictureBytes = 8 * 1024 * 1024;
    AvatarCircle(int diameter, QNetworkAccessManager* manager, QWidget* parent = nullptr);
    void setUrl(const std::optional<QString>& url);
    const std::optional<QString>& url() const { return url_; }
    bool hasPicture() const { return !picture_.isNull(); }
    QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int diameter_;
    std::optional<QString> url_;
    QImage picture_;
    QPointer<QNetworkAccessManager> manager_;
    QPointer<QNetworkReply> pending_;
};

}  // namespace korvanta
