// AvatarImagePicker: lets the driver choose a picture for the avatar. On the desktop it opens
// the file dialog of the file-selection plug-in limited to image files, checks the file (at
// most 10 MB, a picture Qt can decode) and hands it back scaled down to fit 1024 x 1024 (JPEG
// and WebP written at quality 88), or unchanged when it already fits.
#pragma once

#include "platform/async/task.h"
#include "platform/core/exception.h"
#include "platform/state/state.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace korvanta {

// A chosen file that cannot serve as an avatar; its text is the translated reason.
class AvatarFileRejected : public Exception {
public:
    explicit AvatarFileRejected(QString reason) : Exception(reason, reason) {}
};

struct PickedImage {
    QString path;      // the file's name as chosen (its extension names the format)
    QByteArray bytes;  // the picture to upload
};

struct ImagePickOptions {
    int maxWidth = 1024;
    int maxHeight = 1024;
    int quality = 88;
};

class AvatarImagePicker {
public:
    static constexpr qint64 kMaxFileBytes = 10 * 1024 * 1024;

    virtual ~AvatarImagePicker() = default;

    // The chosen picture, or none when the driver cancels. A file that is not a picture fails
    // with AvatarFileRejected("profile.avatar_not_image"), one above 10 MB with
    // AvatarFileRejected("profile.avatar_too_large"), both translated.
    virtual Task<std::optional<PickedImage>> pickImage(ImagePickOptions options);

    // The checks and the scaling of a file's contents (answers the bytes to upload).
    static QByteArray prepare(const QString& path, const QByteArray& contents, const ImagePickOptions& options);
};

extern const Provider<std::shared_ptr<AvatarImagePicker>> avatarImagePickerProvider;

}  // namespace korvanta
